#pragma once
// Bounds on the work qpdf does for a document: the bytes it reads from the file, the bytes its stream
// decoders produce and the time it takes. qpdf builds its decoders through one registry for the whole
// process and reads through an InputSource; neither knows which job it serves, so the bounds in force
// are those of the Budget objects alive on the calling thread. Private to src/platform (it includes
// qpdf).

#include "platform/Outcome.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>

class InputSource;

namespace folvane::qpdfbudget {

/// No decoding stage of any stream produces more than this, with or without a budget: no sound
/// object stream, cross-reference stream or page content comes near it, and a stream built to
/// inflate to gigabytes stops here instead of taking the machine's memory.
inline constexpr std::int64_t MaxStreamBytes = 64LL << 20;

struct Limits {
    std::int64_t readBytes = -1;     ///< bytes read from files; below 0: no bound
    std::int64_t decodedBytes = -1;  ///< bytes all decoding stages produce together; below 0: no bound
    /// Time from the budget's start after which no more is read or decoded; below 0: no bound.
    std::chrono::milliseconds time{-1};
    /// How far the process's resident memory may grow while the budget lives; below 0: no bound.
    /// qpdf keeps something for every object it finds, and a damaged file of short lines that look
    /// like objects holds millions of them.
    std::int64_t memoryBytes = -1;
};

[[noreturn]] void FailRead(const std::string &name, std::int64_t offset, const QString &why);

/// Thrown past a bound, from a read or from a decoder. qpdf catches it where it catches any damage,
/// so what could not be read reads as damaged.
class Exceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// While it lives, reads and decoding on this thread count against its limits (and those of any
/// budget it is nested in). Once a limit is passed, every further read or decoded byte of that kind
/// throws, so that qpdf's attempts to recover stop at once. Time and memory are looked at as reads
/// and decoding are counted: qpdf reads a piece every few kilobytes it parses.
class Budget {
public:
    explicit Budget(const Limits &limits);
    ~Budget();
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;

    /// Why a limit was passed while this budget lived (its own, that of any other budget alive, or a
    /// stream's); empty when none was. qpdf may have made do with less than the document holds
    /// (an object read as null), so work done under an overrun budget is not to be trusted.
    const QString &Overrun() const noexcept { return overrun_; }
    /// The first file that could not be read while this budget lived, with the reason ("<path>:
    /// <why>"); empty when every read gave what the file holds. Such a failure is an overrun too.
    const QString &ReadFailure() const noexcept { return readFailure_; }
    /// The reason alone, for a caller that names the file itself.
    const QString &ReadFailureReason() const noexcept { return readFailureReason_; }

private:
    using Clock = std::chrono::steady_clock;
    friend void ChargeRead(std::int64_t bytes);
    friend void ChargeDecoded(std::int64_t bytes, std::int64_t &stageTotal);
    friend void CheckStageHolds(std::int64_t bytes);
    friend void FailRead(const std::string &name, std::int64_t offset, const QString &why);
    /// Adds bytes to the count used of every budget alive on the thread that bounds it by limit;
    /// past a bound, records overrun (with the bound put in) and throws. Checks time and memory first.
    static void Charge(std::int64_t bytes, std::int64_t Limits::*limit, std::int64_t Budget::*used, const char *overrun);
    /// Throws, as Charge does, when a budget alive is past its time or its memory; bytes is the
    /// work charged since the last call.
    static void CheckTimeAndMemory(std::int64_t bytes);
    /// Records why (see Record) and throws Exceeded.
    [[noreturn]] static void Fail(const QString &why);
    /// Gives every budget alive that has no overrun yet this one.
    static void Record(const QString &why);

    Limits limits_;
    Clock::time_point start_;
    Clock::time_point nextLook_;         ///< when memory is looked at next
    std::int64_t residentAtStart_ = -1;  ///< taken at the first look
    std::int64_t read_ = 0;
    std::int64_t decoded_ = 0;
    QString overrun_;
    QString readFailure_;
    QString readFailureReason_;
    Budget *outer_;
};

/// Counts bytes read from a document's file; throws Exceeded past a budget's read limit or deadline.
void ChargeRead(std::int64_t bytes);
/// Counts bytes produced by one decoding stage, whose total so far is stageTotal; throws Exceeded past
/// MaxStreamBytes for the stage or past a budget's decoding limit or deadline.
void ChargeDecoded(std::int64_t bytes, std::int64_t &stageTotal);
/// Throws as ChargeDecoded does when a stage would have to hold more than MaxStreamBytes at once (a
/// row of predicted samples is produced whole): checked before the room is taken.
void CheckStageHolds(std::int64_t bytes);

/// A file qpdf reads could not give what it holds (why: an error of the kernel, or the file changed
/// since it was opened; name: the file's name as qpdf has it). Records it in every budget alive and
/// throws an error of qpdf's, which qpdf takes for damage, never for the end of the file. qpdf
/// catches such errors in places and goes on (a stream it could not read is written short), so the
/// work done under a budget that has a ReadFailure() is not to be trusted.
[[noreturn]] void FailRead(const std::string &name, std::int64_t offset, const QString &why);

/// What work answers (an Outcome or an Expected), done within a budget of limits: "damaged: <why>"
/// when it threw, and when a bound was passed whatever it answered: what qpdf could not read within
/// them it may have replaced by nothing (an object read as null), so that answer is not to be trusted.
/// A file that could not be read answers its ReadFailureReason(): the work is that of a document the
/// caller names.
template <class Work>
auto Within(const Limits &limits, Work &&work) -> decltype(work())
{
    const Budget budget(limits);
    decltype(work()) answer = Outcome::Failed({});
    try {
        answer = work();
    } catch (const std::exception &e) {
        answer = Outcome::Failed(QStringLiteral("damaged: %1").arg(QString::fromStdString(e.what())));
    }
    if (!budget.ReadFailure().isEmpty())
        return Outcome::Failed(budget.ReadFailureReason());
    if (!budget.Overrun().isEmpty())
        return Outcome::Failed(QStringLiteral("damaged: %1").arg(budget.Overrun()));
    return answer;
}

/// Reads length bytes of a file at offset into buffer, fewer only at the end of the file; a read that
/// fails throws (FailRead), so a short answer always means the end.
using ReadPiece = std::function<std::size_t(char *buffer, std::size_t length, std::int64_t offset)>;

/// A source for qpdf over the file named name of size bytes, read in pieces of a few kilobytes by
/// read, which are counted by ChargeRead as they are read. qpdf reads a file a few bytes at a time
/// and seeks back often, asking the source where it stands in between; the pieces keep that off the
/// file (and out of the kernel).
std::shared_ptr<InputSource> Counted(std::string name, std::int64_t size, ReadPiece read);

}  // namespace folvane::qpdfbudget
