/*
 * Builds one merged PDF from page ranges of several inputs and writes it only at close. The
 * constructor checks the output path and opens an AtomicOutput, and it makes a State only when
 * that succeeds, so a null d_ means the merge never opened or is already closed. Each Add parses
 * the range, opens the input through MergeInputs and copies the chosen pages into the
 * MergedDocument. The first failure is recorded, and every later Add and the close then refuse.
 * Close sets a write budget and calls CloseUnnamed, which takes the State, writes and seals the
 * output, and hands it back for Close to commit under its name.
 */
#include "platform/PdfMerge.h"

#include "platform/AtomicOutput.h"
#include "platform/MallocTuning.h"
#include "platform/MergeInputs.h"
#include "platform/MergedDocument.h"
#include "platform/PageRange.h"
#include "platform/QpdfBudget.h"
#include "platform/QpdfOpen.h"
#include "platform/QpdfOutput.h"

#include <QFileInfo>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace folvane::PdfEngine {

namespace {

QString ClosedReason(const Outcome &opened)
{
    // When the merge did open, a null state can only mean that a close already took it; otherwise
    // the open's own reason explains the refusal.
    return opened.ok ? QStringLiteral("the merge is closed") : opened.reason;
}

}  // namespace

struct PdfMerge::State {
    State(QString outputPath, std::unique_ptr<AtomicOutput> output, const Passwords &passwords)
        : outputPath(std::move(outputPath)), output(std::move(output)), passwords(passwords), inputs(passwords)
    {
    }

    /// Opens the document (once per merge), checks the range against it and copies its pages in.
    Outcome AddDocument(const QString &path, const QString &rangeText)
    {
        // The range is parsed before the document is opened, so a bad range text fails without any
        // file being read.
        const Expected<PageRange> range = PageRange::Parse(rangeText);
        if (!range)
            return range;
        const Expected<MergeSource *> src = inputs.Open(path);
        if (!src)
            return src;
        const auto pageCount = static_cast<std::int64_t>((*src)->pages.size());
        if (pageCount < 1)
            return Outcome::Failed(QStringLiteral("the document has no pages"));
        if (Outcome fits = range->FitsIn(pageCount); !fits)
            return fits;
        if (Outcome copied = document.CopyPagesWithin(**src, range->PageIndexes(pageCount)); !copied)
            return copied;
        // The source is let go once its pages are in the document; HoldEncryptionOf opens the file
        // again on its own when its encryption is wanted.
        inputs.Release(path);
        // added counts successful adds from 0 and goes up on every success. For example,
        // KeepEncryptionOf(1) matches the second add, when added is 1 before the increment.
        if (keepEncryptionOf == added++)
            return HoldEncryptionOf(path);
        return Outcome::Done();
    }

    /// Opens the document once more and holds it until the write, which copies its encryption;
    /// the source of the pages may be let go before then.
    Outcome HoldEncryptionOf(const QString &path)
    {
        // The second open runs within the budget that qpdfopen sets for opening this path.
        return qpdfbudget::Within(qpdfopen::OpenLimits(path), [&] {
            Expected<qpdfopen::Opened> opened = qpdfopen::OpenPdf(path, passwords.owner, passwords.user);
            if (!opened)
                return Outcome(opened);
            // A closed-file source stays held open until the document goes, after the write.
            if (opened->pdf->isEncrypted())
                encryptionSource = std::move(opened->pdf);
            // An unencrypted document leaves encryptionSource null, and the output is then written
            // without encryption.
            return Outcome::Done();
        });
    }

    MallocTuning tuning;  // first in, last out: the documents are freed under it
    QString outputPath;   // absolute
    std::unique_ptr<AtomicOutput> output;
    // The first failed add, prefixed with its path; once it is set, Add and the close refuse.
    QString failure;
    Passwords passwords;
    // An index among the added documents, counted from 0; it is empty when the output takes no
    // encryption.
    std::optional<std::size_t> keepEncryptionOf;
    std::size_t added = 0;                ///< documents added so far
    std::unique_ptr<QPDF> encryptionSource; ///< the document whose encryption the output takes
    MergedDocument document;
    MergeInputs inputs;
};

PdfMerge::PdfMerge(const QString &outputPath, const Passwords &passwords)
{
    if (outputPath.isEmpty()) {
        opened_ = Outcome::Failed(QStringLiteral("no output path"));
        return;
    }
    const QFileInfo target(outputPath);
    if (target.exists() && !target.isFile()) {
        opened_ = Outcome::Failed(QStringLiteral("%1: the output path is not a file").arg(outputPath));
        return;
    }
    auto output = std::make_unique<AtomicOutput>(outputPath);
    if (!output->Opened()) {
        opened_ = output->Opened();
        return;
    }
    // The absolute path is what the close's messages name.
    d_ = std::make_unique<State>(target.absoluteFilePath(), std::move(output), passwords);
    opened_ = Outcome::Done();
}

PdfMerge::~PdfMerge() = default;

void PdfMerge::KeepEncryptionOf(std::size_t input)
{
    // Without a state (never opened, or already closed) the choice is dropped.
    if (d_)
        d_->keepEncryptionOf = input;
}

Outcome PdfMerge::Add(const QString &path, const QString &range)
{
    if (!d_)
        return Outcome::Failed(ClosedReason(opened_));
    if (!d_->failure.isEmpty())
        return Outcome::Failed(QStringLiteral("the merge has already failed: %1").arg(d_->failure));
    const Outcome added = d_->AddDocument(path, range);
    // Runs after every add, whether it succeeded or not.
    MallocTuning::AdviseHeap();
    if (added)
        return added;
    // The reason keeps the path, so later adds and the close report which input broke the merge.
    d_->failure = QStringLiteral("%1: %2").arg(path, added.reason);
    return Outcome::Failed(d_->failure);
}

Expected<std::unique_ptr<AtomicOutput>> PdfMerge::CloseUnnamed()
{
    if (!d_)
        return Outcome::Failed(ClosedReason(opened_));
    // The state is moved out first, so every return below leaves the merge closed, and the State
    // is destroyed on return except for an output that is handed back.
    const std::unique_ptr<State> s = std::move(d_);
    if (!s->failure.isEmpty())
        return Outcome::Failed(QStringLiteral("nothing written: %1").arg(s->failure));
    if (s->document.Pages() == 0)
        return Outcome::Failed(QStringLiteral("%1: no documents were added, nothing written").arg(s->outputPath));
    const QString couldNotWrite = QStringLiteral("%1: the merged file could not be written").arg(s->outputPath);
    if (Outcome written = s->document.Write(*s->output, couldNotWrite, s->encryptionSource.get()); !written)
        return written;
    if (Outcome sealed = s->output->Seal(); !sealed)
        return sealed;
    // Only the output leaves; the rest of the state, including any held encryption source, goes
    // with s.
    return std::move(s->output);
}

Outcome PdfMerge::Close()
{
    // This budget spans the write inside CloseUnnamed and the commit; a direct caller of
    // CloseUnnamed writes without it.
    const qpdfbudget::Budget writing(qpdfoutput::WriteLimits);
    Expected<std::unique_ptr<AtomicOutput>> sealed = CloseUnnamed();
    if (!sealed)
        return sealed;
    return (*sealed)->Commit();
}

}  // namespace folvane::PdfEngine
