#include "platform/WorkerMain.h"

#include "platform/AutomationComponent.h"
#include "platform/ChildChannel.h"
#include "platform/ImagePdfEngine.h"
#include "platform/PageCounters.h"
#include "platform/PdfMerge.h"
#include "platform/PdfSplit.h"
#include "platform/Worker.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace folvane::worker {

namespace {

constexpr int Channel = 3;
/// What the worker's code and libraries take resident, and a margin for the allocator's own.
constexpr std::int64_t CodeBytes = 96LL << 20;

/// The requests as they come, read many at a time: a search sends a folder's counts at once.
class Requests {
public:
    bool Read(void *data, std::size_t size)
    {
        auto *out = static_cast<char *>(data);
        while (size > 0) {
            if (next_ == end_) {
                next_ = 0;
                end_ = 0;
                const ssize_t got = ::read(Channel, buffer_, sizeof buffer_);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                end_ = static_cast<std::size_t>(got);
            }
            const std::size_t take = std::min(size, end_ - next_);
            std::memcpy(out, buffer_ + next_, take);
            next_ += take;
            out += take;
            size -= take;
        }
        return true;
    }

private:
    char buffer_[64 * 1024];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

void LimitMemory()
{
#ifndef __SANITIZE_ADDRESS__
    // Soft limits: a render child started from here sets its own, larger ones. The stack's mapping
    // counts as data, so it is added; what the program's code and libraries take resident comes off
    // what the work may allocate, so that the whole worker stays within MemoryBytes. The address
    // space also holds the code and libraries. (AddressSanitizer reserves terabytes of address space:
    // under it the worker's main sets an RSS limit instead.)
    const rlim_t data = static_cast<rlim_t>(MemoryBytes - CodeBytes + StackBytes);
    const rlimit dataLimit{data, RLIM_INFINITY};
    const rlimit spaceLimit{data + (1ULL << 30), RLIM_INFINITY};
    ::setrlimit(RLIMIT_DATA, &dataLimit);
    ::setrlimit(RLIMIT_AS, &spaceLimit);
#endif
    // A worker that aborts leaves no core file behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

/// Lets the request use seconds of processor time more than the worker has used so far; past that
/// the kernel ends it (SIGXCPU), also in a loop that never returns to us.
void LimitTime(double seconds)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double used = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // In whole seconds: many short requests in a row leave it as it is.
    static rlim_t set = 0;
    const rlim_t limit = static_cast<rlim_t>(std::ceil(used + std::max(seconds, 1.0))) + 1;
    if (limit == set)
        return;
    const rlimit cpu{limit, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_CPU, &cpu) == 0)
        set = limit;
}

[[noreturn]] void OutOfMemory()
{
    static const char said[] = "folvane-worker: out of memory\n";
    (void)!::write(STDERR_FILENO, said, sizeof said - 1);
    ::_exit(ExitOutOfMemory);
}

/// The render child is beside the worker, as the worker is beside the program.
void FindRenderChild()
{
    if (!qEnvironmentVariableIsEmpty("FOLVANE_RENDER_HELPER"))
        return;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    qputenv("FOLVANE_RENDER_HELPER", QFile::encodeName(QFileInfo(self).absolutePath() + QStringLiteral("/folvane-render")));
}

QVariantList Answer(const Outcome &outcome, QVariantList values = {})
{
    QVariantList answer{outcome.ok, outcome.reason};
    answer += values;
    return answer;
}

QVariantList Failed(const QString &reason) { return Answer(Outcome::Failed(reason)); }

/// What one worker holds between requests: the merge, component or image document it was asked to
/// open, until it is closed.
class Session {
public:
    QVariantList Serve(const QString &operation, const QVariantList &a)
    {
        if (operation == QLatin1String("count.pdf") && a.size() == 3)
            return Answer(Outcome::Done(), {pagecount::PdfPagesHere(a[0].toString(), a[1].toString(), a[2].toString())});
        if (operation == QLatin1String("count.tiff") && a.size() == 1)
            return Answer(Outcome::Done(), {pagecount::TiffPagesHere(a[0].toString())});
        if (operation == QLatin1String("merge.open") && a.size() == 3) {
            merge_ = std::make_unique<PdfEngine::PdfMerge>(a[0].toString(), PdfEngine::Passwords{a[1].toString(), a[2].toString()});
            return Answer(merge_->Opened());
        }
        if (operation == QLatin1String("merge.keepencryption") && a.size() == 1 && merge_) {
            merge_->KeepEncryptionOf(static_cast<std::size_t>(a[0].toULongLong()));
            return Answer(Outcome::Done());
        }
        if (operation == QLatin1String("merge.add") && a.size() == 2 && merge_)
            return Answer(merge_->Add(a[0].toString(), a[1].toString()));
        if (operation == QLatin1String("merge.close") && a.isEmpty() && merge_) {
            const Outcome closed = merge_->Close();
            merge_.reset();
            return Answer(closed);
        }
        if (operation == QLatin1String("split") && a.size() == 5) {
            const PdfEngine::PdfSplit split(a[0].toString(), {a[1].toString(), a[2].toString()});
            return Answer(split.Opened() ? split.Run(a[3].toString(), a[4].toString()) : split.Opened());
        }
        if (operation == QLatin1String("component.create") && a.size() == 1) {
            component_ = CreateBuiltInComponent(a[0].toString());
            return component_ ? Answer(Outcome::Done()) : Failed(QStringLiteral("no component is named %1").arg(a[0].toString()));
        }
        if (operation == QLatin1String("component.invoke") && a.size() == 2 && component_) {
            const CallResult r = component_->Invoke(a[0].toString(), a[1].toList());
            return r ? Answer(Outcome::Done(), {0, *r}) : Answer(Outcome::Done(), {r.error, r.reason});
        }
        if (operation.startsWith(QLatin1String("imagepdf.")))
            return ImagePdf(operation.mid(9), a);
        return Failed(QStringLiteral("the worker was asked for %1, which it does not do").arg(operation));
    }

private:
    QVariantList ImagePdf(const QString &call, const QVariantList &a)
    {
        namespace engine = ImagePdfEngine;
        std::int32_t answer = -1;
        if (call == QLatin1String("create") && a.size() == 1)
            answer = engine::ApCreate(a[0].toString());
        else if (call == QLatin1String("add") && a.size() == 2)
            answer = engine::ApAddImage(a[0].toInt(), a[1].toString());
        else if ((call == QLatin1String("get") || call == QLatin1String("set")) && a.size() == 6)
            answer = (call == QLatin1String("get") ? engine::ApGetFunction : engine::ApSetFunction)(
                a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toString(), a[5].toInt());
        else if (call == QLatin1String("close") && a.size() == 1)
            answer = engine::ApClose(a[0].toInt());
        else
            return Failed(QStringLiteral("the worker was asked for imagepdf.%1, which it does not do").arg(call));
        return Answer(Outcome::Done(), {answer, engine::ApLastError()});
    }

    std::unique_ptr<PdfEngine::PdfMerge> merge_;
    std::unique_ptr<AutomationComponent> component_;
};

int Serve()
{
    Session session;
    Requests requests;
    for (;;) {
        std::uint32_t size = 0;
        if (!requests.Read(&size, sizeof size))
            return 0;  // the program is done with the worker
        if (size > MaxFrameBytes)
            return 1;
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (!requests.Read(bytes.data(), size))
            return 1;
        const std::optional<QVariantList> request = Unframe(bytes);
        if (!request || request->size() < 2)
            return 1;
        LimitTime((*request)[1].toDouble());
        const QByteArray frame = Frame(session.Serve((*request)[0].toString(), request->mid(2)));
        if (!childchannel::WriteAll(Channel, frame.constData(), static_cast<std::size_t>(frame.size())))
            return 0;
    }
}

void *ServeOnLargeStack(void *result)
{
    *static_cast<int *>(result) = Serve();
    return nullptr;
}

}  // namespace

int Main(int argc, char **argv)
{
    LimitMemory();
    std::set_new_handler(OutOfMemory);
    if (!childchannel::StartedByTheProgram(argc, argv, Channel, "reads documents"))
        return 2;
    FindRenderChild();
    childchannel::EndWithTheProgram(Channel);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(StackBytes));
    pthread_t server;
    int result = 1;
    if (pthread_create(&server, &attributes, ServeOnLargeStack, &result) != 0) {
        std::fprintf(stderr, "folvane-worker: no thread with a stack of %lld MB\n", static_cast<long long>(StackBytes >> 20));
        return 1;
    }
    pthread_attr_destroy(&attributes);
    pthread_join(server, nullptr);
    return result;
}

}  // namespace folvane::worker
