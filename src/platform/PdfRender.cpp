/*
 * Renders PDF pages in a separate helper process rather than in this one. The constructor starts
 * the child, sends the open request with the path and both passwords, and reads back a page count
 * or a failure. Render sends a page request, reads the child's pixel estimate to stretch its
 * deadline, receives a reply header and copies the pixel rows straight into a QImage. Each
 * exchange is bounded by a deadline from PdfRenderDeadlines. A send, receive or reply that goes
 * wrong is turned into its reason by ChildProcess::End. A document whose open failed keeps its
 * failure kind and reason, and Render refuses every page of it.
 */
#include "platform/PdfRender.h"

#include "platform/ChildProcess.h"
#include "platform/PdfRenderChild.h"
#include "platform/ProgramFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace folvane {

namespace {

namespace child = PdfRenderChild;
using Clock = ChildProcess::Clock;
using Io = ChildProcess::Io;

/// Longer reasons than this are no answer of the child's.
constexpr std::uint32_t MaxReasonBytes = 4096;

QString HelperProgram()
{
    // When set, the variable names the helper that runs instead of the installed folvane-render.
    const QString named = qEnvironmentVariable("FOLVANE_RENDER_HELPER");
    return named.isEmpty() ? ProgramFilePath(QStringLiteral("folvane-render")) : named;
}

Clock::duration Seconds(double seconds) { return ChildProcess::Seconds(seconds); }

}  // namespace

struct PdfRenderDocument::Impl {
    // The child runs under PdfRenderChild's memory bound, and that side exits with ExitOutOfMemory
    // when it runs out.
    ChildProcess process{{QStringLiteral("the renderer"), child::MemoryBytes, child::ExitOutOfMemory}};
    // Stays 0 unless the open succeeded, so Render refuses every page of a document that did not
    // open.
    std::int32_t pages = 0;
};

PdfRenderDocument::PdfRenderDocument(const QString &path, const QString &ownerPassword, const QString &userPassword,
                                     const PdfRenderDeadlines &deadlines)
    : d_(std::make_unique<Impl>()), deadlines_(deadlines)
{
    const QFileInfo info(path);
    // Only regular files: poppler would block on a FIFO.
    if (!info.isFile()) {
        failure_ = OpenFailure::NotReadable;
        opened_ = Outcome::Failed(QStringLiteral("%1: %2").arg(path, info.exists() ? QStringLiteral("not a regular file")
                                                                                   : QStringLiteral("the file does not exist")));
        return;
    }
    // Opening the file here reports a missing permission plainly, before any child is started.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure_ = OpenFailure::NotReadable;
        opened_ = Outcome::Failed(QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
        return;
    }
    file.close();
    if (const Outcome started = d_->process.Start(HelperProgram()); !started) {
        failure_ = OpenFailure::NotReadable;
        opened_ = Outcome::Failed(
            QStringLiteral("%1: cannot be opened, since the renderer cannot be started: %2").arg(path, started.reason));
        return;
    }
    // One deadline covers the whole open exchange: the request, three texts and the reply.
    const auto deadline = Clock::now() + Seconds(deadlines_.openSeconds);
        Io io = d_->process.Send(&child::OpOpen, sizeof child::OpOpen, deadline);
    // The texts go in the order the child reads them (path, owner, user), and each one is skipped
    // once an earlier step has failed.
    for (const QString &text : {info.absoluteFilePath(), ownerPassword, userPassword})
        io = io == Io::Done ? d_->process.SendText(text, deadline) : io;
    child::OpenReply reply{};
    io = io == Io::Done ? d_->process.Receive(reply, deadline) : io;
    if (io != Io::Done) {
        failure_ = OpenFailure::Damaged;
        opened_ = Outcome::Failed(QStringLiteral("%1: %2").arg(path, d_->process.End(io, QStringLiteral("opening it"), deadlines_.openSeconds)));
        return;
    }
    const auto answer = static_cast<OpenFailure>(reply.failure);
    // A success with fewer than one page falls through and is reported below as damaged.
    if (answer == OpenFailure::None && reply.pages >= 1) {
        d_->pages = reply.pages;
        return;
    }
    // Only a not-readable answer carries a reason text, sized by reasonBytes. A larger announced
    // size is treated below as a wrong reply, which counts as damage.
    if (answer == OpenFailure::NotReadable && reply.reasonBytes <= MaxReasonBytes) {
        QByteArray text(reply.reasonBytes, Qt::Uninitialized);
        io = d_->process.Receive(text.data(), text.size(), deadline);
        failure_ = OpenFailure::NotReadable;
        opened_ = Outcome::Failed(QStringLiteral("%1: %2").arg(
            path, io == Io::Done ? QString::fromUtf8(text) : d_->process.End(io, QStringLiteral("opening it"), deadlines_.openSeconds)));
        // A fresh Impl discards the child, which has nothing more to do for this document, and
        // leaves pages at 0.
        d_ = std::make_unique<Impl>();
        return;
    }
    const QString said = answer == OpenFailure::Damaged    ? QStringLiteral("damaged or not a PDF")
                         : answer == OpenFailure::Password ? QStringLiteral("encrypted, and no password given opens it")
                         : answer == OpenFailure::NoPages  ? QStringLiteral("the document has no pages")
                                                           : QString();
    // Any answer other than the three known failures counts as damage, and its reason comes from
    // ending the child as a wrong reply.
    failure_ = said.isEmpty() ? OpenFailure::Damaged : answer;
    opened_ = Outcome::Failed(
        QStringLiteral("%1: %2").arg(path, said.isEmpty() ? d_->process.End(Io::Wrong, QStringLiteral("opening it"), deadlines_.openSeconds) : said));
    d_ = std::make_unique<Impl>();  // the child is not needed any longer
}

PdfRenderDocument::~PdfRenderDocument() = default;

std::int32_t PdfRenderDocument::Pages() const { return d_->pages; }

Expected<QImage> PdfRenderDocument::Render(std::int32_t page, double dpiX, double dpiY) const
{
    // Pages run from 1, and a failed open has 0 pages, so every page is refused.
    if (failure_ != OpenFailure::None || page < 1 || page > d_->pages)
        return Outcome::Failed(QStringLiteral("there is no page %1 (the document has %2)").arg(page).arg(Pages()));
    // The negated test also refuses NaN, since every comparison with NaN is false.
    if (!(dpiX >= 1 && dpiY >= 1 && dpiX <= 4800 && dpiY <= 4800))
        return Outcome::Failed(QStringLiteral("resolution %1 x %2 is not offered").arg(dpiX).arg(dpiY));
    if (!d_->process.Running())
        return Outcome::Failed(QStringLiteral("page %1 cannot be rendered: %2").arg(page).arg(d_->process.Stopped()));
    const QString doing = QStringLiteral("rendering page %1").arg(page);
    const auto start = Clock::now();
    auto deadline = start + Seconds(deadlines_.pageSeconds);
    const child::RenderRequest request{page, dpiX, dpiY};
    Io io = d_->process.Send(&child::OpRender, sizeof child::OpRender, deadline);
    io = io == Io::Done ? d_->process.Send(&request, sizeof request, deadline) : io;
    std::int64_t pixels = 0;
    // The child first sends its estimated pixel count, which is 0 when it refuses before
    // rendering.
    io = io == Io::Done ? d_->process.Receive(pixels, deadline) : io;
    // Past its size the page has its own deadline: the pixels alone cost time at high resolution.
    const double extra = std::clamp(static_cast<double>(pixels), 0.0, child::MaxPixels) / deadlines_.pixelsPerExtraSecond;
    // For example, with pageSeconds 30 and pixelsPerExtraSecond 10 million, a 40-million-pixel
    // page gets 34 seconds from the same start. The clamp to MaxPixels stops a wild count from
    // stretching the deadline further.
    const double seconds = deadlines_.pageSeconds + extra;
    deadline = start + Seconds(seconds);
    child::PageReply reply{};
    io = io == Io::Done ? d_->process.Receive(reply, deadline) : io;
    if (io != Io::Done)
        return Outcome::Failed(d_->process.End(io, doing, seconds));
    // A width of 0 marks a refusal whose reason text follows, bounded as in the open.
    if (reply.width == 0 && reply.reasonBytes <= MaxReasonBytes) {
        QByteArray text(reply.reasonBytes, Qt::Uninitialized);
        io = d_->process.Receive(text.data(), text.size(), deadline);
        return Outcome::Failed(io == Io::Done ? QString::fromUtf8(text) : d_->process.End(io, doing, seconds));
    }
    const auto format = static_cast<QImage::Format>(reply.format);
    // The area is computed in double so large sides cannot overflow. The test below allows width +
    // height + 1 over MaxPixels, which leaves room for the sides being rounded up.
    const double size = static_cast<double>(reply.width) * reply.height;
    // poppler rounds each side of the page up to whole pixels.
    if (reply.width < 1 || reply.height < 1 || size > child::MaxPixels + reply.width + reply.height + 1
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return Outcome::Failed(d_->process.End(Io::Wrong, doing, seconds));
    QImage image(reply.width, reply.height, format);
    // A null image means the allocation failed. The child is ended because its pixels would stay
    // in the channel, and the stopped reason is replaced, so later pages fail at the Running check
    // with this message.
    if (image.isNull()) {
        d_->process.End(Io::Wrong, doing, seconds);
        d_->process.SetStopped(QStringLiteral("page %1 (%2 x %3 pixels) does not fit in memory").arg(page).arg(reply.width).arg(reply.height));
        return Outcome::Failed(d_->process.Stopped());
    }
    // The pixels are on their way: the child has finished its work, so the copy has a deadline of
    // its own. Rows of 32 bits have no padding in a QImage: its bytes are the child's rows.
    io = d_->process.Receive(image.bits(), static_cast<std::size_t>(image.sizeInBytes()), Clock::now() + Seconds(deadlines_.pageSeconds));
    if (io != Io::Done)
        return Outcome::Failed(d_->process.End(io, doing, seconds));
    // Dots per metre are dots per inch divided by 0.0254 metres per inch: 150 dpi gives
    // lround(5905.5) = 5906.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    return image;
}

}  // namespace folvane
