#include "platform/PdfSplit.h"

#include "platform/AtomicOutput.h"
#include "platform/MallocTuning.h"
#include "platform/MergeInputs.h"
#include "platform/MergedDocument.h"
#include "platform/PageRange.h"
#include "platform/QpdfBudget.h"
#include "platform/QpdfOpen.h"
#include "platform/UnusedResources.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace folvane::PdfEngine {

PdfSplit::PdfSplit(const QString &sourcePath, const Passwords &passwords)
    : sourcePath_(sourcePath), passwords_(passwords)
{
    const Outcome opened = qpdfbudget::Within(qpdfopen::OpenLimits(sourcePath), [&] {
        const Expected<qpdfopen::Opened> document = qpdfopen::OpenPdf(sourcePath, passwords.owner, passwords.user);
        if (!document)
            return Outcome(document);
        qpdfopen::WalkPageTree(*document->pdf);
        pages_ = static_cast<std::int64_t>(document->pdf->getAllPages().size());  // exact: it names files
        return Outcome::Done();
    });
    if (!opened)
        opened_ = Outcome::Failed(QStringLiteral("%1: %2").arg(sourcePath, opened.reason));
    else if (pages_ < 1)
        opened_ = Outcome::Failed(QStringLiteral("%1: the document has no pages").arg(sourcePath));
    else
        opened_ = Outcome::Done();
}

Outcome PdfSplit::EachPage(const QString &outputBase) const
{
    if (!opened_)
        return opened_;
    if (outputBase.isEmpty())
        return Outcome::Failed(QStringLiteral("no output base path"));
    QStringList pieces;
    for (std::int64_t p = 1; p <= pages_; ++p)
        pieces << QString::number(p);
    return Write(pieces, outputBase);
}

Outcome PdfSplit::EachItem(const QString &range, const QString &outputBase) const
{
    if (!opened_)
        return opened_;
    if (outputBase.isEmpty())
        return Outcome::Failed(QStringLiteral("no output base path"));
    const Expected<PageRange> parsed = PageRange::Parse(range);
    const Outcome fits = parsed ? parsed->FitsIn(pages_) : Outcome(parsed);
    if (!fits)
        return Outcome::Failed(QStringLiteral("%1: %2").arg(sourcePath_, fits.reason));
    return Write(parsed->ItemTexts(), outputBase);
}

Outcome PdfSplit::Run(const QString &range, const QString &outputBase) const
{
    return range.isEmpty() ? EachPage(outputBase) : EachItem(range, outputBase);
}

Outcome PdfSplit::Write(const QStringList &pieces, const QString &outputBase) const
{
    // The source is opened once and each file takes only its pages from it: opened again for every
    // file, as a merge of its own, a split took time growing with the square of its pages.
    const MallocTuning tuning;  // first in, last out: the documents are freed under it
    MergeInputs inputs(passwords_);
    const Expected<MergeSource *> opened = inputs.Open(sourcePath_);
    if (!opened)
        return Outcome::Failed(QStringLiteral("%1: %2").arg(sourcePath_, opened.reason));
    MergeSource &src = **opened;
    const auto pageCount = static_cast<std::int64_t>(src.pages.size());
    // Each file comes out as a merge of its pages alone would make it: its first copy of a page is a
    // full one, and the content parsed to drop unused resources is bounded for each file.
    const UnusedResources pruning = *src.unusedResources;
    std::vector<std::unique_ptr<AtomicOutput>> outputs;
    for (int k = 0; k < pieces.size(); ++k) {
        auto output = std::make_unique<AtomicOutput>(QStringLiteral("%1_%2.pdf").arg(outputBase).arg(k + 1));
        if (!output->Opened())
            return output->Opened();
        const Expected<PageRange> range = PageRange::Parse(pieces[k]);
        const Outcome fits = range ? range->FitsIn(pageCount) : Outcome(range);
        if (!fits)
            return Outcome::Failed(QStringLiteral("%1: %2").arg(sourcePath_, fits.reason));
        src.copiedPages.clear();
        src.unusedResources = pruning;
        MergedDocument part;
        if (Outcome copied = part.CopyPagesWithin(src, range->PageIndexes(pageCount)); !copied)
            return Outcome::Failed(QStringLiteral("%1: %2").arg(sourcePath_, copied.reason));
        const QString couldNotWrite = QStringLiteral("%1: the merged file could not be written").arg(output->TargetPath());
        if (Outcome written = part.Write(*output, couldNotWrite); !written)
            return written;
        outputs.push_back(std::move(output));
        MallocTuning::AdviseHeap();
    }
    return CommitTogether(outputs);
}

}  // namespace folvane::PdfEngine
