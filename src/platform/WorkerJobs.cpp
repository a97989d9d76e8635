#include "platform/WorkerJobs.h"

#include "platform/AppError.h"
#include "platform/HandleTable.h"
#include "platform/Worker.h"

#include <QFileInfo>
#include <QStringList>

namespace folvane {

namespace {

/// The worker's own outcome of a call, or why it could not answer.
Outcome Ask(Worker &worker, const QString &operation, const QVariantList &args, double seconds, const QString &doing)
{
    const Expected<WorkerAnswer> answer = worker.Call(operation, args, seconds, doing);
    return answer ? answer->outcome : Outcome(answer);
}

/// The paths among a component call's arguments: its time grows with the files it reads.
QStringList FileArguments(const QVariantList &args)
{
    QStringList paths;
    for (const QVariant &arg : args)
        if (arg.typeId() == QMetaType::QString)
            paths << arg.toString();
    return paths;
}

/// Components convert and render whole documents page by page, which takes far longer a byte than
/// a merge: a page may take the render child two minutes.
double ComponentSeconds(const QVariantList &args) { return worker::SecondsFor(worker::SizeOf(FileArguments(args)), 120, 1e6); }

}  // namespace

namespace PdfEngine {

MergeInWorker::MergeInWorker(const QString &outputPath, const Passwords &passwords) : worker_(Worker::Take())
{
    opened_ = Ask(*worker_, QStringLiteral("merge.open"), {outputPath, passwords.owner, passwords.user},
                  worker::SecondsFor(0), QStringLiteral("opening the merge into %1").arg(outputPath));
}

MergeInWorker::~MergeInWorker() = default;

Outcome MergeInWorker::Usable() const
{
    if (!worker_)
        return Outcome::Failed(QStringLiteral("the merge is closed"));
    return opened_;
}

Outcome MergeInWorker::KeepEncryptionOf(std::size_t input)
{
    if (const Outcome usable = Usable(); !usable)
        return usable;
    return Ask(*worker_, QStringLiteral("merge.keepencryption"), {static_cast<qulonglong>(input)}, worker::SecondsFor(0),
               QStringLiteral("keeping the encryption of document %1").arg(input + 1));
}

Outcome MergeInWorker::Add(const QString &path, const QString &range)
{
    if (const Outcome posted = Post(path, range); !posted)
        return posted;
    return Collect();
}

Outcome MergeInWorker::Post(const QString &path, const QString &range)
{
    if (const Outcome usable = Usable(); !usable)
        return usable;
    const std::int64_t bytes = worker::SizeOf({path});
    added_ += bytes;
    return worker_->Post(QStringLiteral("merge.add"), {path, range}, worker::SecondsFor(bytes), QStringLiteral("adding %1").arg(path));
}

Outcome MergeInWorker::Collect()
{
    if (const Outcome usable = Usable(); !usable)
        return usable;
    const Expected<WorkerAnswer> answer = worker_->Collect();
    return answer ? answer->outcome : Outcome(answer);
}

Outcome MergeInWorker::Close()
{
    if (const Outcome usable = Usable(); !usable)
        return usable;
    const Outcome closed = Ask(*worker_, QStringLiteral("merge.close"), {}, worker::SecondsFor(added_),
                               QStringLiteral("writing the merged document"));
    if (closed)
        Worker::KeepIdle(std::move(worker_));
    return closed;
}

void PrestartWorker() { Worker::Prestart(); }

Outcome SplitInWorker(const QString &sourcePath, const Passwords &passwords, const QString &range,
                      const QString &outputBase)
{
    Worker worker;
    // Every part is written, so the source's bytes count twice.
    return Ask(worker, QStringLiteral("split"), {sourcePath, passwords.owner, passwords.user, range, outputBase},
               worker::SecondsFor(2 * worker::SizeOf({sourcePath})), QStringLiteral("splitting %1").arg(sourcePath));
}

}  // namespace PdfEngine

namespace {

class ComponentInWorker final : public AutomationComponent {
public:
    explicit ComponentInWorker(QString progId) : progId_(std::move(progId)) {}

    void Create()
    {
        created_ = Ask(worker_, QStringLiteral("component.create"), {progId_}, worker::SecondsFor(0),
                       QStringLiteral("creating %1").arg(progId_));
    }

    CallResult Invoke(const QString &method, const QVariantList &args) override
    {
        if (!created_)
            return CallResult::Error(ErrNo::ComponentFailure, created_.reason);
        const Expected<WorkerAnswer> answer = worker_.Call(QStringLiteral("component.invoke"), {method, args},
                                                           ComponentSeconds(args),
                                                           QStringLiteral("%1.%2").arg(progId_, method));
        // A worker that could not answer, or was refused the call, fails the method like its work.
        if (!answer || !answer->outcome || answer->values.size() != 2)
            return CallResult::Error(ErrNo::ComponentFailure, answer ? answer->outcome.reason : answer.reason);
        const int error = answer->values[0].toInt();
        if (error != 0)
            return CallResult::Error(error, answer->values[1].toString());
        return CallResult::Value(answer->values[1]);
    }

private:
    QString progId_;
    Worker worker_;
    Outcome created_;
};

}  // namespace

std::unique_ptr<AutomationComponent> CreateWorkerComponent(const QString &progId)
{
    // Whether there is such a component is known here; only its work needs the worker.
    if (!CreateBuiltInComponent(progId))
        return nullptr;
    auto component = std::make_unique<ComponentInWorker>(progId);
    component->Create();  // a worker that cannot start fails each call with the reason
    return component;
}

namespace ImagePdfWorker {

namespace {

struct Document {
    Worker worker;
    std::int32_t remote = 0;  ///< the document's handle in the worker
    std::int64_t bytes = 0;   ///< of the images added
};

HandleTable<Document> &Documents()
{
    static HandleTable<Document> table;
    return table;
}

/// The engine's answer in the worker, whose last error becomes ours; -1 with the reason when the
/// worker could not answer.
std::int32_t Engine(Worker &worker, const QString &call, const QVariantList &args, double seconds)
{
    const Expected<WorkerAnswer> answer =
        worker.Call(QStringLiteral("imagepdf.") + call, args, seconds, QStringLiteral("making an image PDF"));
    if (!answer)
        return Documents().Fail(answer.reason);
    if (!answer->outcome || answer->values.size() != 2)
        return Documents().Fail(answer->outcome.reason);
    const std::int32_t result = answer->values[0].toInt();
    if (result < 0)
        return Documents().Fail(answer->values[1].toString());
    return result;
}

}  // namespace

std::int32_t ApCreate(const QString &outputPath)
{
    auto document = std::make_unique<Document>();
    document->remote = Engine(document->worker, QStringLiteral("create"), {outputPath}, worker::SecondsFor(0));
    if (document->remote <= 0)
        return -1;
    return Documents().Add(std::move(document));
}

std::int32_t ApAddImage(std::int32_t handle, const QString &imagePath)
{
    Document *document = Documents().Find(handle);
    if (!document)
        return Documents().Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    const std::int64_t bytes = worker::SizeOf({imagePath});
    document->bytes += bytes;
    return Engine(document->worker, QStringLiteral("add"), {document->remote, imagePath}, worker::SecondsFor(bytes, 30, 1e6));
}

std::int32_t ApGetFunction(std::int32_t handle, std::int32_t function, std::int32_t n1, std::int32_t n2,
                           const QString &text, std::int32_t n3)
{
    // A function without a document reads its image in a worker of its own.
    Document *document = Documents().Find(handle);
    Worker own;
    return Engine(document ? document->worker : own, QStringLiteral("get"),
                  {document ? document->remote : handle, function, n1, n2, text, n3},
                  worker::SecondsFor(worker::SizeOf({text}), 30, 1e6));
}

std::int32_t ApSetFunction(std::int32_t handle, std::int32_t function, std::int32_t n1, std::int32_t n2,
                           const QString &text, std::int32_t n3)
{
    Document *document = Documents().Find(handle);
    if (!document)
        return Documents().Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    return Engine(document->worker, QStringLiteral("set"), {document->remote, function, n1, n2, text, n3}, worker::SecondsFor(0));
}

std::int32_t ApClose(std::int32_t handle)
{
    const std::unique_ptr<Document> document = Documents().Take(handle);
    if (!document)
        return Documents().Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    return Engine(document->worker, QStringLiteral("close"), {document->remote}, worker::SecondsFor(document->bytes, 30, 1e6));
}

void ApDiscard(std::int32_t handle) { (void)Documents().Take(handle); }

QString ApLastError() { return Documents().LastError(); }

}  // namespace ImagePdfWorker

}  // namespace folvane
