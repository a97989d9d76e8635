#include "platform/Worker.h"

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
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/folvane-worker") : named;
}

}  // namespace

Worker::Worker() : process_({QStringLiteral("the worker"), worker::MemoryBytes, worker::ExitOutOfMemory}) {}

Worker::~Worker() = default;

void Worker::Stop()
{
    if (process_.Running())
        process_.End(Io::Ended, QStringLiteral("the work"), 0);
    pending_.clear();
}

Outcome Worker::Post(const QString &operation, const QVariantList &args, double seconds, const QString &doing)
{
    if (!process_.Running()) {
        pending_.clear();
        if (const Outcome started = process_.Start(WorkerProgram()); !started)
            return Outcome::Failed(QStringLiteral("%1 failed, since the worker cannot be started: %2").arg(doing, started.reason));
    }
    QVariantList request{operation, seconds};
    request += args;
    const QByteArray frame = worker::Frame(request);
    // The worker takes requests while it works; a full socket is a worker that stopped reading.
    const Io sent = process_.Send(frame.constData(), static_cast<std::size_t>(frame.size()),
                                  Clock::now() + ChildProcess::Seconds(seconds));
    if (sent != Io::Done) {
        const QString reason = process_.End(sent, doing, seconds);
        pending_.clear();
        return Outcome::Failed(reason);
    }
    pending_.push_back({seconds, doing, Clock::now()});
    return Outcome::Done();
}

Expected<WorkerAnswer> Worker::Collect()
{
    if (pending_.empty())
        return Outcome::Failed(QStringLiteral("no request is on its way to the worker"));
    const Pending request = pending_.front();
    pending_.pop_front();
    abandoned_ = false;
    const auto deadline = std::max(request.sent, lastAnswer_) + ChildProcess::Seconds(request.seconds);
    auto fail = [&](Io how) {
        abandoned_ = how == Io::Abandoned;
        const QString reason = process_.End(how, request.doing, request.seconds);
        pending_.clear();
        return Outcome::Failed(reason);
    };
    std::uint32_t size = 0;
    Io io = process_.Receive(size, deadline);
    if (io != Io::Done)
        return fail(io);
    if (size > worker::MaxFrameBytes)
        return fail(Io::Wrong);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    io = process_.Receive(bytes.data(), size, deadline);
    if (io != Io::Done)
        return fail(io);
    lastAnswer_ = Clock::now();
    const std::optional<QVariantList> answer = worker::Unframe(bytes);
    if (!answer || answer->size() < 2 || (*answer)[0].typeId() != QMetaType::Bool
        || (*answer)[1].typeId() != QMetaType::QString)
        return fail(Io::Wrong);
    WorkerAnswer result;
    result.outcome = (*answer)[0].toBool() ? Outcome::Done() : Outcome::Failed((*answer)[1].toString());
    result.values = answer->mid(2);
    return result;
}

Expected<WorkerAnswer> Worker::Call(const QString &operation, const QVariantList &args, double seconds,
                                    const QString &doing)
{
    // An answer still owed to an earlier request would be taken for this one's.
    if (!pending_.empty())
        Stop();
    if (const Outcome posted = Post(operation, args, seconds, doing); !posted)
        return posted;
    return Collect();
}

}  // namespace folvane
