#include "platform/QpdfOutput.h"

#include "platform/AtomicOutput.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>
#include <vector>

namespace folvane::qpdfoutput {

namespace {

// qpdf hands its pipeline many small pieces; a write of each would cost a system call apiece.
constexpr std::size_t BufferBytes = 256 * 1024;

/// The end of the writer's pipeline: buffers what it is handed and writes it to the output. It never
/// throws: qpdf finishes its pipelines in destructors (while the writer unwinds, and in its normal
/// course too), where an exception ends the process. The first failed write is kept, later bytes
/// are dropped, and WritePdf answers the failure once the writer returns.
class OutputPipeline final : public Pipeline {
public:
    explicit OutputPipeline(AtomicOutput &output) : Pipeline("output", nullptr), output_(output)
    {
        buffer_.reserve(BufferBytes);
    }

    void write(const unsigned char *data, size_t length) noexcept override
    {
        if (failed_)
            return;
        if (buffer_.size() + length > BufferBytes) {
            Flush();
            if (length >= BufferBytes) {
                Put(data, length);
                return;
            }
        }
        buffer_.insert(buffer_.end(), data, data + length);
    }

    void finish() noexcept override { Flush(); }

    /// Whether a write failed, and why.
    bool Failed() const noexcept { return failed_; }
    const QString &Failure() const noexcept { return failure_; }

private:
    void Flush() noexcept
    {
        if (!buffer_.empty())
            Put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void Put(const unsigned char *data, size_t length) noexcept
    {
        if (failed_)
            return;
        const Outcome written = output_.Write(reinterpret_cast<const char *>(data), static_cast<qint64>(length));
        if (!written) {
            failed_ = true;
            failure_ = written.reason;
        }
    }

    AtomicOutput &output_;
    std::vector<unsigned char> buffer_;
    bool failed_ = false;
    QString failure_;
};

/// Ends the writer at its next step of progress (each hundredth of the objects) once the output
/// has failed: what is left would be dropped, and a large merge would otherwise read and compress
/// its inputs to the end. The stop unwinds the writer as one of qpdf's own errors does, between
/// objects, never from a destructor.
class StopOnceFailed final : public QPDFWriter::ProgressReporter {
public:
    explicit StopOnceFailed(const OutputPipeline &pipeline) : pipeline_(pipeline) {}
    void reportProgress(int) override
    {
        if (pipeline_.Failed())
            throw std::runtime_error("the output could not be written");
    }

private:
    const OutputPipeline &pipeline_;
};

}  // namespace

Outcome WritePdf(QPDF &pdf, AtomicOutput &output, const QString &what, const std::function<void(QPDFWriter &)> &configure)
{
    if (!output.Opened())
        return output.Opened();
    OutputPipeline pipeline(output);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        writer.registerProgressReporter(std::make_shared<StopOnceFailed>(pipeline));
        if (configure)
            configure(writer);
        writer.write();
    } catch (const std::exception &e) {
        if (pipeline.Failed())
            return Outcome::Failed(pipeline.Failure());
        const Outcome failed = Outcome::Failed(QStringLiteral("%1: %2").arg(what, QString::fromStdString(e.what())));
        output.Abandon(failed.reason);
        return failed;
    }
    if (pipeline.Failed())
        return Outcome::Failed(pipeline.Failure());
    return Outcome::Done();
}

}  // namespace folvane::qpdfoutput
