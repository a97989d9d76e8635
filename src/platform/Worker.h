#pragma once
// The worker: the program folvane-worker, built beside the program, which reads every file a user
// chose or a search found (page counts, merges, splits, information entries, TIFF and image work).
// A file made to hurt a library can make it recurse past the stack, allocate without bound or work
// for ever; in the worker that ends at a kernel limit or a deadline of ours, and here it is only an
// answer: the work failed, with the reason. The window's process parses no user file.
//
// Requests and answers are frames on a stream socket: a std::uint32_t byte count, then a QVariantList
// in QDataStream's Qt 6.0 form. A request is [operation, seconds, arguments...]; an answer is
// [done, reason, values...]. The worker answers each request in turn; several may be on their way.

#include "platform/ChildProcess.h"
#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace folvane {

namespace worker {

/// Memory a worker may use for its work (RLIMIT_DATA, besides the stack below). No sound document
/// needs more for a count, a merge or a conversion; a page is rendered by the render child, which
/// has its own, larger limit.
inline constexpr std::int64_t MemoryBytes = 1LL << 30;
/// The stack the work runs on: qpdf and libtiff recurse through a document's structure, and a
/// sound but deep one must not end the worker.
inline constexpr std::int64_t StackBytes = 256LL << 20;
/// The worker's exit code when memory ran out.
inline constexpr int ExitOutOfMemory = 3;
/// The largest frame either end accepts.
inline constexpr std::uint32_t MaxFrameBytes = 64u << 20;

/// Time a page count may take: a sound document counts in milliseconds, a damaged one that must be
/// rebuilt in a second or two. The count's own bounds end an open at 5 s with a reasoned "damaged"
/// (qpdfopen::OpenLimits); this is the backstop for work they do not see, a second later so that a
/// large file being rebuilt is not cut short by the worker's start.
inline constexpr double CountSeconds = 6;
/// Time for work on files of the given size in all: a floor for the slowest sound small file, and
/// time in proportion to the bytes for a large one (far slower than any disk).
double SecondsFor(std::int64_t bytes, double floor = 5, double bytesPerSecond = 1e6);
/// The bytes of the regular files among paths (others count nothing).
std::int64_t SizeOf(const QStringList &paths);

/// A frame: the byte count, then the list.
QByteArray Frame(const QVariantList &list);
/// The list a frame's bytes (after its count) hold; nothing when they hold no list whole.
std::optional<QVariantList> Unframe(const QByteArray &bytes);

}  // namespace worker

/// What the worker answered: whether the work was done, and its values.
struct WorkerAnswer {
    Outcome outcome;
    QVariantList values;
};

/// One worker process, started at the first request and again after it was stopped.
class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    /// Sends a request, to be done within seconds of the worker's time once it begins it; what is
    /// being done names the work in the reason given if it fails.
    Outcome Post(const QString &operation, const QVariantList &args, double seconds, const QString &doing);
    /// A request of Post's, for PostAll.
    struct Request {
        QString operation;
        QVariantList args;
        double seconds;
        QString doing;
    };
    /// Posts the requests in order, with one write to the worker.
    Outcome PostAll(const std::vector<Request> &requests);
    /// The answer to the oldest request not yet collected, waited for until its deadline: its seconds
    /// from when the worker could begin it (the later of its sending and the previous answer). A
    /// failure is a worker that could not answer, which is then stopped with every request still on
    /// its way: it passed a limit, ended, or the wait hook abandoned it.
    Expected<WorkerAnswer> Collect();
    /// Post and Collect.
    Expected<WorkerAnswer> Call(const QString &operation, const QVariantList &args, double seconds,
                                const QString &doing);
    /// A worker for a piece of work: the one left idle by work done before (already started, and
    /// warm), else a new one.
    static std::unique_ptr<Worker> Take();
    /// Keeps worker for the next Take when it runs and owes no answer; one kept before goes.
    static void KeepIdle(std::unique_ptr<Worker> worker);
    /// Starts a worker for Take ahead of work a window is about to ask for, so that the worker's
    /// start costs the work nothing.
    static void Prestart();

    /// Requests posted and not yet collected.
    std::size_t Outstanding() const noexcept { return pending_.size() + outbox_.size(); }
    /// Stops the worker; requests on their way are dropped.
    void Stop();
    /// Whether the last Collect failed because the wait hook abandoned it, not through the worker.
    bool Abandoned() const noexcept { return abandoned_; }

private:
    struct Pending {
        double seconds;
        QString doing;
        ChildProcess::Clock::time_point sent;
    };

    /// Drops what was asked of a worker that is gone.
    void Forget();
    /// Starts the worker when it is not running.
    Outcome Started(const QString &doing);
    Outcome Send(const QByteArray &frames, double seconds, const QString &doing);
    /// Sends what waits in the outbox, as far as the number on their way allows.
    Outcome Flush();

    ChildProcess process_;
    QString program_;  ///< the program it was started as
    std::deque<Pending> pending_;  ///< sent, answers not yet collected
    std::deque<std::pair<QByteArray, Pending>> outbox_;  ///< posted, not yet sent
    QString lost_;  ///< why requests posted could not be sent
    /// Bytes of answers received and not yet collected: inbox_ from inboxStart_.
    std::vector<char> inbox_;
    std::size_t inboxStart_ = 0;
    ChildProcess::Clock::time_point lastAnswer_{};
    bool abandoned_ = false;
};

}  // namespace folvane
