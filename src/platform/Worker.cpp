#include "platform/Worker.h"

#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace folvane {

namespace worker {

double SecondsFor(std::int64_t bytes, double floor, double bytesPerSecond)
{
    return floor + static_cast<double>(std::max<std::int64_t>(bytes, 0)) / bytesPerSecond;
}

std::int64_t SizeOf(const QStringList &paths)
{
    std::int64_t total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!path.isEmpty() && info.isFile())
            total += info.size();
    }
    return total;
}

QByteArray Frame(const QVariantList &list)
{
    QByteArray bytes(sizeof(std::uint32_t), '\0');
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_0);
        out << list;
    }
    const auto size = static_cast<std::uint32_t>(bytes.size() - sizeof(std::uint32_t));
    std::memcpy(bytes.data(), &size, sizeof size);
    return bytes;
}

std::optional<QVariantList> Unframe(const QByteArray &bytes)
{
    QVariantList list;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    in >> list;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return list;
}

}  // namespace worker

namespace {

using Clock = ChildProcess::Clock;
using Io = ChildProcess::Io;

QString WorkerProgram()
{
    const QString named = qEnvironmentVariable("FOLVANE_WORKER");
    return named.isEmpty() ? ProgramFilePath(QStringLiteral("folvane-worker")) : named;
}

}  // namespace

Worker::Worker() : process_({QStringLiteral("the worker"), worker::MemoryBytes, worker::ExitOutOfMemory}) {}

Worker::~Worker() = default;

void Worker::Stop()
{
    if (process_.Running())
        process_.End(Io::Ended, QStringLiteral("the work"), 0);
    Forget();
}

namespace {

std::unique_ptr<Worker> &IdleWorker()
{
    static std::unique_ptr<Worker> idle;
    return idle;
}

}  // namespace

std::unique_ptr<Worker> Worker::Take()
{
    std::unique_ptr<Worker> idle = std::move(IdleWorker());
    // One started as another program than the one named now is not the worker asked for.
    if (idle && idle->program_ == WorkerProgram())
        return idle;
    return std::make_unique<Worker>();
}

void Worker::KeepIdle(std::unique_ptr<Worker> worker)
{
    if (worker && worker->process_.Running() && worker->Outstanding() == 0)
        IdleWorker() = std::move(worker);
}

void Worker::Prestart()
{
    if (IdleWorker())
        return;
    auto worker = std::make_unique<Worker>();
    if (worker->Started(QStringLiteral("starting the worker")))
        IdleWorker() = std::move(worker);
}

void Worker::Forget()
{
    pending_.clear();
    outbox_.clear();
    inbox_.clear();
    inboxStart_ = 0;
}

Outcome Worker::Started(const QString &doing)
{
    if (process_.Running())
        return Outcome::Done();
    Forget();
    lost_.clear();
    program_ = WorkerProgram();
    if (const Outcome started = process_.Start(program_); !started)
        return Outcome::Failed(QStringLiteral("%1 failed, since the worker cannot be started: %2").arg(doing, started.reason));
    return Outcome::Done();
}

Outcome Worker::Send(const QByteArray &frames, double seconds, const QString &doing)
{
    // The worker takes requests while it works; a full socket is a worker that stopped reading.
    const Io sent = process_.Send(frames.constData(), static_cast<std::size_t>(frames.size()),
                                  Clock::now() + ChildProcess::Seconds(seconds));
    if (sent == Io::Done)
        return Outcome::Done();
    const QString reason = process_.End(sent, doing, seconds);
    Forget();
    return Outcome::Failed(reason);
}

Outcome Worker::Post(const QString &operation, const QVariantList &args, double seconds, const QString &doing)
{
    return PostAll({{operation, args, seconds, doing}});
}

Outcome Worker::PostAll(const std::vector<Request> &requests)
{
    if (requests.empty())
        return Outcome::Done();
    if (const Outcome started = Started(requests.front().doing); !started)
        return started;
    for (const Request &request : requests) {
        QVariantList list{request.operation, request.seconds};
        list += request.args;
        outbox_.push_back({worker::Frame(list), {request.seconds, request.doing, {}}});
    }
    return Flush();
}

Outcome Worker::Flush()
{
    // Only so many on their way at once: a worker that cannot hand its answers over stops reading,
    // and a program that waited to send more before it took them would wait for ever.
    constexpr std::size_t MaxOnTheirWay = 64;
    QByteArray frames;
    double seconds = 0;
    QString doing;
    std::vector<Pending> sent;
    while (!outbox_.empty() && pending_.size() + sent.size() < MaxOnTheirWay) {
        frames += outbox_.front().first;
        sent.push_back(outbox_.front().second);
        seconds = std::max(seconds, sent.back().seconds);
        if (doing.isEmpty())
            doing = sent.back().doing;
        outbox_.pop_front();
    }
    if (sent.empty())
        return Outcome::Done();
    if (const Outcome done = Send(frames, seconds, doing); !done) {
        lost_ = done.reason;
        return done;
    }
    const auto now = Clock::now();
    for (Pending &request : sent) {
        request.sent = now;
        pending_.push_back(std::move(request));
    }
    return Outcome::Done();
}

Expected<WorkerAnswer> Worker::Collect()
{
    if (pending_.empty())
        return Outcome::Failed(lost_.isEmpty() ? QStringLiteral("no request is on its way to the worker") : lost_);
    const Pending request = pending_.front();
    pending_.pop_front();
    abandoned_ = false;
    const auto deadline = std::max(request.sent, lastAnswer_) + ChildProcess::Seconds(request.seconds);
    auto fail = [&](Io how) {
        abandoned_ = how == Io::Abandoned;
        const QString reason = process_.End(how, request.doing, request.seconds);
        Forget();
        return Outcome::Failed(reason);
    };
    // Answers are taken as they come, many at a time; a frame is whole once its count and bytes are in.
    constexpr std::size_t Piece = 64 * 1024;
    std::uint32_t size = 0;
    for (;;) {
        const std::size_t held = inbox_.size() - inboxStart_;
        if (held >= sizeof size) {
            std::memcpy(&size, inbox_.data() + inboxStart_, sizeof size);
            if (size > worker::MaxFrameBytes)
                return fail(Io::Wrong);
            if (held >= sizeof size + size)
                break;
        }
        if (inboxStart_ > 0) {  // what was collected goes, so the buffer stays as large as one read
            inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(inboxStart_));
            inboxStart_ = 0;
        }
        // Into a piece of its own, so that only the bytes received are copied, not a whole piece cleared.
        char piece[Piece];
        std::size_t got = 0;
        const Io io = process_.ReceiveSome(piece, Piece, got, deadline);
        if (io != Io::Done)
            return fail(io);
        inbox_.insert(inbox_.end(), piece, piece + got);
    }
    const QByteArray bytes(inbox_.data() + inboxStart_ + sizeof size, static_cast<qsizetype>(size));
    inboxStart_ += sizeof size + size;
    lastAnswer_ = Clock::now();
    const std::optional<QVariantList> answer = worker::Unframe(bytes);
    if (!answer || answer->size() < 2 || (*answer)[0].typeId() != QMetaType::Bool
        || (*answer)[1].typeId() != QMetaType::QString)
        return fail(Io::Wrong);
    WorkerAnswer result;
    result.outcome = (*answer)[0].toBool() ? Outcome::Done() : Outcome::Failed((*answer)[1].toString());
    result.values = answer->mid(2);
    // A failed send stops the worker: the next Collect gives its reason.
    (void)Flush();
    return result;
}

Expected<WorkerAnswer> Worker::Call(const QString &operation, const QVariantList &args, double seconds,
                                    const QString &doing)
{
    // An answer still owed to an earlier request would be taken for this one's.
    if (Outstanding() != 0)
        Stop();
    if (const Outcome posted = Post(operation, args, seconds, doing); !posted)
        return posted;
    return Collect();
}

}  // namespace folvane
