/*
 * Blocking helpers for a child process talking to its parent over an inherited socket. Transfer
 * loops until every byte has moved, retries EINTR, and treats a zero or failed step as the parent
 * being gone. A detached thread ends the child the moment the parent's end hangs up.
 */
#include "platform/ChildChannel.h"

#include <cerrno>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folvane::childchannel {

namespace {

/// Moves size bytes with step(offset, count), a read or a write of the channel.
template <class Step>
bool Transfer(std::size_t size, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = step(done, size - done);
        if (moved < 0 && errno == EINTR)
            continue;
        // Zero bytes means the peer closed; any other error also ends the transfer.
        if (moved <= 0)
            return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

}  // namespace

bool StartedByTheProgram(int argc, char **argv, int fd, const char *purpose)
{
    struct stat channel {};
    // argc of 1 means no arguments beyond the program's own name.
    if (argc == 1 && ::fstat(fd, &channel) == 0 && S_ISSOCK(channel.st_mode))
        return true;
    std::fprintf(stderr, "%s %s for Folvane, which starts it; it is not run by hand.\n", argv[0], purpose);
    return false;
}

void EndWithTheProgram(int fd)
{
    std::thread([fd] {
        pollfd hangUp{fd, POLLRDHUP, 0};
        // The loop repeats on poll errors such as EINTR and on wake-ups without a hang-up bit;
        // _exit then skips destructors and atexit handlers.
        while (::poll(&hangUp, 1, -1) < 0 || (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
        }
        ::_exit(0);
    }).detach();
}

bool ReadAll(int fd, void *data, std::size_t size)
{
    return Transfer(size, [&](std::size_t at, std::size_t count) { return ::read(fd, static_cast<char *>(data) + at, count); });
}

bool WriteAll(int fd, const void *data, std::size_t size)
{
    return Transfer(size, [&](std::size_t at, std::size_t count) {
        return ::write(fd, static_cast<const char *>(data) + at, count);
    });
}

}  // namespace folvane::childchannel
