#include "platform/MergedDocument.h"

#include "platform/AtomicOutput.h"
#include "platform/MergeInputs.h"
#include "platform/QpdfBudget.h"
#include "platform/QpdfOpen.h"
#include "platform/QpdfOutput.h"

#include <qpdf/QPDFWriter.hh>

namespace folvane::PdfEngine {

namespace {

// No sound document's object streams come near this.
constexpr qpdfbudget::Limits CopyLimits{.decodedBytes = 1LL << 30};

/// An empty document, quiet, for the output to be built in; made before the helpers that work on it.
QPDF &Empty(QPDF &pdf)
{
    pdf.setLogger(qpdfopen::QuietLogger());
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    return pdf;
}

}  // namespace

MergedDocument::MergedDocument() : pages_(Empty(pdf_)), forms_(pdf_) {}

void MergedDocument::CopyPages(MergeSource &src, const std::vector<std::size_t> &pageIndexes)
{
    const KeepOpen keep(src.closed);
    const bool hasForm = src.form->hasAcroForm();
    maxVersion_.updateIfGreater(src.version);
    for (const std::size_t index : pageIndexes) {
        labels_.PageAdded(*src.labels, src.hasLabels, static_cast<long long>(index), pageCount_);
        ++pageCount_;
        QPDFPageObjectHelper toCopy = src.pages.at(index);
        const QPDFObjGen og = toCopy.getObjectHandle().getObjGen();
        const bool first = src.copiedPages.insert(og).second;
        if (first) {
            src.unusedResources->DropFrom(toCopy);
            links_.MarkLinks(*src.pdf, src.id, src.pageSet, toCopy.getObjectHandle());
        } else {
            toCopy = toCopy.shallowCopyPage();
        }
        FormFieldMender::DropRepeatedAnnotations(toCopy.getObjectHandle());
        pages_.addPage(toCopy, false);
        QPDFObjectHandle copied = pdf_.copyForeignObject(toCopy.getObjectHandle());
        if (first)
            links_.FirstCopy(src.id, og, copied);
        if (hasForm)
            forms_.PageCopied(copied, toCopy.getObjectHandle(), *src.form);
    }
}

Outcome MergedDocument::CopyPagesWithin(MergeSource &src, const std::vector<std::size_t> &pageIndexes)
{
    return qpdfbudget::Within(CopyLimits, [&] {
        CopyPages(src, pageIndexes);
        return Outcome::Done();
    });
}

Outcome MergedDocument::Write(AtomicOutput &output, const QString &couldNotWrite, QPDF *encryptionFrom)
{
    // From here on qpdf reads from any document added; one that cannot be read whole it writes short
    // and goes on (only the sources know of it), so a failed read fails the merge, naming its file.
    const qpdfbudget::Budget reading({});
    // The finishing work reads what the copies brought in; anything it had to read from a source
    // past a bound qpdf would give as null, so a bound passed fails the merge instead.
    const Outcome finished = qpdfbudget::Within({}, [&] {
        labels_.Finish(pdf_);
        forms_.Finish();
        links_.Resolve(pages_);
        return Outcome::Done();
    });
    // Closed-file sources are reopened by the writer for each stream it copies.
    const Outcome written =
        finished ? qpdfoutput::WritePdf(pdf_, output, couldNotWrite,
                                        [&](QPDFWriter &writer) {
                                            writer.setMinimumPDFVersion(maxVersion_);
                                            // The source's own encryption dictionary and key: its
                                            // passwords hold, though only the one that opened it is
                                            // known here. The writer raises the version the method needs.
                                            if (encryptionFrom)
                                                writer.copyEncryptionParameters(*encryptionFrom);
                                        })
                 : Outcome::Failed(QStringLiteral("%1: %2").arg(couldNotWrite, finished.reason));
    if (reading.ReadFailure().isEmpty())
        return written;
    const QString reason = QStringLiteral("%1: %2").arg(couldNotWrite, reading.ReadFailure());
    output.Abandon(reason);
    return Outcome::Failed(reason);
}

}  // namespace folvane::PdfEngine
