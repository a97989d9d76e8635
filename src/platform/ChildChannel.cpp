#include "platform/ChildChannel.h"

#include <cerrno>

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
        if (moved <= 0)
            return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

}  // namespace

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
