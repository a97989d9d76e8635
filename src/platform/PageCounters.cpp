#include "platform/PageCounters.h"

#include "platform/FileDescriptor.h"
#include "platform/QpdfOpen.h"
#include "platform/Worker.h"

#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <cstdarg>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace folvane {

namespace pagecount {

std::int32_t PdfPagesHere(const QString &path, const QString &ownerPassword, const QString &userPassword)
{
    const std::int64_t pages = qpdfopen::CountPages(path, ownerPassword, userPassword).value_or(-1);
    return pages <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(pages) : -1;
}

namespace {

struct TiffErrors {
    bool fired = false;
};

int OnTiffError(TIFF *, void *userData, const char *, const char *, va_list)
{
    static_cast<TiffErrors *>(userData)->fired = true;
    return 1;  // handled: libtiff's own handlers (stderr) are not called
}

int OnTiffWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// No real document has more pages; the cap bounds the walk on a file built to make it long.
constexpr std::int32_t MaxTiffPages = 1 << 20;

}  // namespace

std::int32_t TiffPagesHere(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    RegularFile file = OpenRegularFile(name.constData(), O_RDONLY);
    if (!file.fd)
        return -1;
    TiffErrors errors;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 * 1024 * 1024);
    // "h": read only the header, so a file without any directory counts 0 pages instead of failing
    // the open; "m": no memory mapping, so a file truncated while it is read cannot fault.
    TIFF *tif = TIFFFdOpenExt(file.fd.get(), name.constData(), "rmh", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return -1;
    file.fd.release();  // TIFFClose closes it
    // libtiff detects directory loops itself (and reports them as errors).
    std::int32_t pages = 0;
    while (pages < MaxTiffPages && TIFFReadDirectory(tif))
        ++pages;
    TIFFClose(tif);
    return errors.fired ? -1 : pages;
}

class Queue {
public:
    struct Request {
        QString operation;
        QVariantList args;
    };

    /// The count for request: the answer to it when it was asked ahead, else asked now.
    std::int32_t Count(const Request &request)
    {
        cancelled_ = false;
        // Answers asked ahead for files the caller then passed over are dropped.
        while (!ahead_.empty() && !Same(ahead_.front(), request)) {
            if (!Take() && cancelled_)
                return -1;
        }
        failure_.clear();
        if (ahead_.empty() && !Send(request))
            return -1;
        return Take().value_or(-1);
    }

    void Ahead(const std::vector<Request> &requests)
    {
        std::vector<Worker::Request> posts;
        for (const Request &request : requests)
            posts.push_back({request.operation, request.args, worker::CountSeconds, Doing(request)});
        const Outcome posted = worker_.PostAll(posts);
        if (!posted) {
            failure_ = posted.reason;
            ahead_.clear();
            return;
        }
        ahead_.insert(ahead_.end(), requests.begin(), requests.end());
    }

    const QString &Failure() const noexcept { return failure_; }
    bool Cancelled() const noexcept { return cancelled_; }

private:
    static bool Same(const Request &a, const Request &b) { return a.operation == b.operation && a.args == b.args; }

    static QString Doing(const Request &request)
    {
        return QStringLiteral("counting the pages of %1").arg(request.args.value(0).toString());
    }

    bool Send(const Request &request)
    {
        const Outcome posted = worker_.Post(request.operation, request.args, worker::CountSeconds, Doing(request));
        if (!posted) {
            failure_ = posted.reason;
            ahead_.clear();
            return false;
        }
        ahead_.push_back(request);
        return true;
    }

    /// The answer to the oldest request. A worker that could not answer is stopped with everything
    /// asked of it; only the file it was counting is to blame, so the rest is asked of a fresh one.
    std::optional<std::int32_t> Take()
    {
        ahead_.pop_front();
        const Expected<WorkerAnswer> answer = worker_.Collect();
        if (answer && answer->outcome && !answer->values.isEmpty())
            return answer->values[0].toInt();
        failure_ = answer ? answer->outcome.reason : answer.reason;
        if (!answer) {
            cancelled_ = worker_.Abandoned();
            std::deque<Request> rest;
            rest.swap(ahead_);
            if (!cancelled_)
                for (const Request &request : rest)
                    if (!Send(request))
                        break;
        }
        return std::nullopt;
    }

    Worker worker_;
    std::deque<Request> ahead_;  ///< requests on their way, oldest first
    QString failure_;
    bool cancelled_ = false;
};

}  // namespace pagecount

PdfPageCounter::PdfPageCounter() : queue_(std::make_unique<pagecount::Queue>()) {}
PdfPageCounter::~PdfPageCounter() = default;

std::int32_t PdfPageCounter::PageCount(const QString &path) const
{
    return queue_->Count({QStringLiteral("count.pdf"), {path, owner_, user_}});
}

void PdfPageCounter::CountAhead(const QStringList &paths) const
{
    std::vector<pagecount::Queue::Request> requests;
    for (const QString &path : paths)
        requests.push_back({QStringLiteral("count.pdf"), {path, owner_, user_}});
    queue_->Ahead(requests);
}

const QString &PdfPageCounter::LastFailure() const noexcept { return queue_->Failure(); }
bool PdfPageCounter::LastCancelled() const noexcept { return queue_->Cancelled(); }

TiffPageCounter::TiffPageCounter() : queue_(std::make_unique<pagecount::Queue>()) {}
TiffPageCounter::~TiffPageCounter() = default;

std::int32_t TiffPageCounter::PageCount(const QString &path) const
{
    return queue_->Count({QStringLiteral("count.tiff"), {path}});
}

const QString &TiffPageCounter::LastFailure() const noexcept { return queue_->Failure(); }

}  // namespace folvane
