#pragma once
// A helper program of ours that does work the program's own process must not do: read a file made
// to hurt a library that may recurse past the stack, grow without bound or never end. The child runs
// under kernel limits of its own; this end talks to it over a stream socket, waits for it with a
// deadline and stops it when the deadline passes, so whatever happens there is an answer here.
//
// The child gets the socket as descriptor 3, /dev/null as its input and a pipe as its output and
// error, which this end reads to tell a child that ran out of memory.

#include "platform/FileDescriptor.h"
#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

#include <csignal>

#include <sys/types.h>

namespace folvane {

/// Called while the program waits for a child, about every WaitHookInterval: it may let the window
/// repaint and take clicks. Answering false stops the child and abandons what it was asked.
using WaitHook = std::function<bool()>;
inline constexpr std::chrono::milliseconds WaitHookInterval{40};

/// Installs hook for the waits of every child while it lives; the previous hook comes back after.
class ScopedWaitHook {
public:
    explicit ScopedWaitHook(WaitHook hook);
    ~ScopedWaitHook();
    ScopedWaitHook(const ScopedWaitHook &) = delete;
    ScopedWaitHook &operator=(const ScopedWaitHook &) = delete;

private:
    WaitHook previous_;
};

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    /// How a transfer went; Wrong is an answer no child of ours gives, Abandoned a wait the hook ended.
    enum class Io { Done, Ended, TimedOut, Wrong, Abandoned };

    struct Description {
        QString who;                     ///< "the renderer", for the reasons given
        std::int64_t memoryBytes = 0;    ///< what it may use, for the reason given when it ran out
        int exitOutOfMemory = -1;        ///< the exit code it ends with when memory ran out
    };

    explicit ChildProcess(Description description) : description_(std::move(description)) {}
    ~ChildProcess() { Reap(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    /// Starts program with no arguments but its name.
    Outcome Start(const QString &program);
    bool Running() const noexcept { return pid_ > 0; }

    Io Send(const void *data, std::size_t size, Clock::time_point deadline);
    Io SendText(const QString &text, Clock::time_point deadline);
    Io Receive(void *data, std::size_t size, Clock::time_point deadline);
    /// Receives into data what the child has sent so far, at least one byte and at most max, waiting
    /// for the first; got is how many. A reader of many small answers takes them with one call.
    Io ReceiveSome(char *data, std::size_t max, std::size_t &got, Clock::time_point deadline);
    template <class T>
    Io Receive(T &value, Clock::time_point deadline)
    {
        return Receive(&value, sizeof value, deadline);
    }

    /// Stops the child after a transfer went wrong and says why, beginning with what it was doing;
    /// seconds is the time it was given.
    QString End(Io how, const QString &doing, double seconds);
    /// Why the child is gone, once End stopped it.
    const QString &Stopped() const noexcept { return stopped_; }
    void SetStopped(QString why) { stopped_ = std::move(why); }

    static Clock::duration Seconds(double seconds);

private:
    /// Moves size bytes with step(offset, count), a send or a receive of the channel that does not
    /// block, waiting for events between steps.
    template <class Step>
    Io Transfer(std::size_t size, short events, Clock::time_point deadline, Step step);
    /// Waits until the channel is ready for events, reading the child's output meanwhile.
    Io Wait(short events, Clock::time_point deadline);
    void ReadOutput();
    /// Ends the child if it still runs and collects it; how it ended.
    siginfo_t Reap();

    Description description_;
    pid_t pid_ = 0;
    FileDescriptor pidfd_;
    FileDescriptor channel_;
    FileDescriptor output_;  ///< the child's standard output and error
    QByteArray outputCarried_;
    bool saidOutOfMemory_ = false;
    bool ended_ = false;  ///< the child is known to have ended
    QString stopped_;
};

}  // namespace folvane
