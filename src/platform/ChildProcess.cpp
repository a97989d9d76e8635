/*
 * Runs a helper program with stdin on /dev/null, stdout and stderr on one pipe, and a socket at
 * descriptor 3. After Start, Send, SendText, Receive and ReceiveSome move bytes without blocking.
 * When a step would block they call Wait, which polls the socket, the output pipe and a pidfd, and
 * at intervals runs a process-wide hook that can cancel. The output is scanned for out-of-memory
 * text as it arrives. End kills and reaps the child, then builds and keeps the reason it stopped.
 */
#include "platform/ChildProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char **environ;

namespace folvane {

namespace {

/// What a child's output may say when its memory ran out: poppler's allocator, our own handlers,
/// and AddressSanitizer's limits in a sanitizer build.
constexpr const char *OutOfMemorySigns[] = {"out of memory", "rss limit"};
/// The end of the output read so far kept to find a sign split between two reads.
constexpr qsizetype OutputCarried = 32;
/// The child's descriptor of the socket.
constexpr int ChildChannel = 3;

// Installed and restored by ScopedWaitHook; empty means waits run no hook.
WaitHook &CurrentHook()
{
    static WaitHook hook;
    return hook;
}

/// A hook runs the window's events, which may start another wait: that one waits without it.
bool inHook = false;

/// The descriptor moved above 3, so that giving the child its descriptors 1 to 3 overwrites none
/// of the others it is given (a parent started without standard descriptors gets low numbers).
FileDescriptor AboveThree(FileDescriptor fd)
{
    if (fd.get() > 3)
        return fd;
    // Duplicates to the lowest free descriptor of 4 or above, keeping close-on-exec; on failure
    // the result is negative and Start reports errno.
    return FileDescriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 4));
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The system calls themselves: this C library's <sys/pidfd.h> declares its wrappers without C linkage.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// A pidfd signal reaches exactly this child, even if its pid has since been reused.
void PidfdKill(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

}  // namespace

ScopedWaitHook::ScopedWaitHook(WaitHook hook) : previous_(std::exchange(CurrentHook(), std::move(hook))) {}

ScopedWaitHook::~ScopedWaitHook() { CurrentHook() = std::move(previous_); }

ChildProcess::Clock::duration ChildProcess::Seconds(double seconds)
{
    // For example, 1.5 becomes 1500 ms in Clock's units; duration_cast truncates toward zero.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Outcome ChildProcess::Start(const QString &program)
{
    int sockets[2];
    // Close-on-exec keeps both ends out of any other program started; the child still receives its
    // end because dup2 clears that flag on the copy.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return Outcome::Failed(SystemError(errno));
    FileDescriptor mine(sockets[0]);
    // Both child-side descriptors sit above 3 before the dup2 steps, so placing descriptors 1 to 3
    // cannot overwrite them.
    const FileDescriptor theirs = AboveThree(FileDescriptor(sockets[1]));
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return Outcome::Failed(SystemError(errno));
    FileDescriptor outputRead(pipe[0]);
    const FileDescriptor outputWrite = AboveThree(FileDescriptor(pipe[1]));
    // Checked only here, after both moves; errno comes from the fcntl that failed.
    if (theirs.get() < 0 || outputWrite.get() < 0)
        return Outcome::Failed(SystemError(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), 2);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), ChildChannel);
    // Every descriptor from 4 upward is closed in the child, leaving only 0 to 3.
    posix_spawn_file_actions_addclosefrom_np(&actions, ChildChannel + 1);
    // The child starts with every signal at its default and none blocked, whatever this thread has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray exe = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(exe.constData()), nullptr};
    // posix_spawn returns its error number instead of setting errno, which is why spawned is the
    // value reported.
    const int spawned = ::posix_spawn(&pid_, exe.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        pid_ = 0;
        return Outcome::Failed(QStringLiteral("%1: %2").arg(program, SystemError(spawned)));
    }
    pidfd_ = FileDescriptor(PidfdOpen(pid_));
    // Without a pidfd the child cannot be watched, so it is killed and reaped at once, leaving no
    // zombie.
    if (pidfd_.get() < 0) {
        const int error = errno;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return Outcome::Failed(QStringLiteral("%1 cannot be watched: %2").arg(program, SystemError(error)));
    }
    ::fcntl(mine.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    channel_ = std::move(mine);
    output_ = std::move(outputRead);
    // Resets the state of any earlier run, so one object can start a child again.
    ended_ = false;
    saidOutOfMemory_ = false;
    outputCarried_.clear();
    stopped_.clear();
    return Outcome::Done();
}

ChildProcess::Io ChildProcess::Wait(short events, Clock::time_point deadline)
{
    // A wait started from inside the hook polls without it, since the hook runs window events that
    // may start another wait.
    const bool hooked = CurrentHook() && !inHook;
    auto nextHook = Clock::now() + WaitHookInterval;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return Io::TimedOut;
        if (hooked && now >= nextHook) {
            bool goOn = true;
            {
                inHook = true;
                goOn = CurrentHook()();
                inHook = false;
            }
            // A false answer from the hook cancels the transfer.
            if (!goOn)
                return Io::Abandoned;
            nextHook = Clock::now() + WaitHookInterval;
        }
        const auto until = hooked ? std::min(deadline, nextHook) : deadline;
        // Rounding up prevents a wake-up just short of the deadline followed by a busy retry; the
        // clamp keeps the timeout within an int, and longer waits simply loop again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd watched[] = {{channel_.get(), events, 0}, {output_.get(), POLLIN, 0}, {pidfd_.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 3, static_cast<int>(std::clamp<long long>(left, 0, 60000)));
        if (ready < 0 && errno != EINTR)
            return Io::Ended;
        // The pipe is drained whenever readable, so a child writing a lot of output never stalls
        // on a full pipe.
        if (watched[1].revents != 0)
            ReadOutput();
        // A readable pidfd means the child has exited.
        if (watched[2].revents != 0)
            ended_ = true;
        // Done does not promise data: callers try the socket again, and see the end only if it is
        // empty.
        if (watched[0].revents != 0 || ended_)
            return Io::Done;
    }
}

void ChildProcess::ReadOutput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN stops the loop with the pipe kept open; end of file or a hard error drops the
        // descriptor.
        if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                output_.reset();  // at its end: poll leaves a negative descriptor alone
            return;
        }
        // The previous read's last 32 bytes are prepended and everything is lowercased, so "Out of
        // " at the end of one read and "memory" in the next still match. Once a sign is seen the
        // flag stays set.
        const QByteArray seen = (outputCarried_ + QByteArray(buffer, got)).toLower();
        saidOutOfMemory_ = saidOutOfMemory_ || std::any_of(std::begin(OutOfMemorySigns), std::end(OutOfMemorySigns),
                                                           [&](const char *sign) { return seen.contains(sign); });
        outputCarried_ = seen.right(OutputCarried);
    }
}

template <class Step>
ChildProcess::Io ChildProcess::Transfer(std::size_t size, short events, Clock::time_point deadline, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = step(done, size - done);
        // Partial sends and receives are normal, so progress continues from the byte count already
        // moved.
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        // An ended child may still have left its answer in the socket; only an empty one is the end.
        if (moved == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ended_)
            return Io::Ended;
        // Waits for the socket to be ready in the given direction; a timeout, cancel or failed
        // poll ends the transfer with that result.
        if (const Io waited = Wait(events, deadline); waited != Io::Done)
            return waited;
    }
    return Io::Done;
}

ChildProcess::Io ChildProcess::Send(const void *data, std::size_t size, Clock::time_point deadline)
{
    if (!Running())
        return Io::Ended;
    return Transfer(size, POLLOUT, deadline, [&](std::size_t at, std::size_t count) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure rather than a SIGPIPE.
        return ::send(channel_.get(), static_cast<const char *>(data) + at, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

ChildProcess::Io ChildProcess::SendText(const QString &text, Clock::time_point deadline)
{
    const QByteArray bytes = text.toUtf8();
    // The frame is a 4-byte length in host byte order followed by the UTF-8 bytes; both sends
    // share the same deadline.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const Io sent = Send(&size, sizeof size, deadline);
    return sent == Io::Done ? Send(bytes.constData(), bytes.size(), deadline) : sent;
}

ChildProcess::Io ChildProcess::Receive(void *data, std::size_t size, Clock::time_point deadline)
{
    if (!Running())
        return Io::Ended;
    return Transfer(size, POLLIN, deadline, [&](std::size_t at, std::size_t count) {
        return ::recv(channel_.get(), static_cast<char *>(data) + at, count, MSG_DONTWAIT);
    });
}

ChildProcess::Io ChildProcess::ReceiveSome(char *data, std::size_t max, std::size_t &got, Clock::time_point deadline)
{
    got = 0;
    if (!Running())
        return Io::Ended;
    for (;;) {
        // Returns as soon as any bytes arrive, at most max, with their count in got.
        const ssize_t moved = ::recv(channel_.get(), data, max, MSG_DONTWAIT);
        if (moved > 0) {
            got = static_cast<std::size_t>(moved);
            return Io::Done;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ended_)
            return Io::Ended;
        if (const Io waited = Wait(POLLIN, deadline); waited != Io::Done)
            return waited;
    }
}

siginfo_t ChildProcess::Reap()
{
    siginfo_t info{};
    if (pid_ <= 0)
        return info;
    // SIGKILL is always sent first, so a child still running is stopped here. The loop retries
    // waitid on EINTR, and zeroing pid_ makes a second Reap return empty info.
    PidfdKill(pidfd_.get());
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    pid_ = 0;
    return info;
}

QString ChildProcess::End(Io how, const QString &doing, double seconds)
{
    const siginfo_t info = Reap();
    // Reading after reaping catches out-of-memory text written just before the child ended.
    if (output_.get() >= 0)
        ReadOutput();
    channel_.reset();
    output_.reset();
    pidfd_.reset();
    const QString &who = description_.who;
    const bool outOfMemory =
        (info.si_code == CLD_EXITED && info.si_status == description_.exitOutOfMemory) || saidOutOfMemory_;
    // The caller's own reason takes precedence, then memory, signal and exit code. Because Reap
    // kills first, a child still running when End is called with Done reports signal 9.
    // memoryBytes of 536870912 shifted right by 20 reads as 512 MB.
    if (how == Io::TimedOut)
        stopped_ = QStringLiteral("%1 took longer than %2 s and was stopped").arg(doing).arg(seconds, 0, 'g', 3);
    else if (how == Io::Abandoned)
        stopped_ = QStringLiteral("%1 was cancelled").arg(doing);
    else if (how == Io::Wrong)
        stopped_ = QStringLiteral("%1 failed: %2 answered wrongly and was stopped").arg(doing, who);
    else if (outOfMemory)
        stopped_ = QStringLiteral("%1 needed more than the %2 MB of memory %3 may use, and was stopped")
                       .arg(doing)
                       .arg(description_.memoryBytes >> 20)
                       .arg(who);
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        stopped_ = QStringLiteral("%1 failed: %2 was ended by signal %3 (%4)")
                       .arg(doing, who)
                       .arg(info.si_status)
                       .arg(QString::fromLocal8Bit(::strsignal(info.si_status)));
    else if (info.si_code == CLD_EXITED)
        stopped_ = QStringLiteral("%1 failed: %2 ended with exit code %3").arg(doing, who).arg(info.si_status);
    else
        stopped_ = QStringLiteral("%1 failed: %2 ended").arg(doing, who);
    // The message is also kept in stopped_ until the next Start clears it.
    return stopped_;
}

}  // namespace folvane
