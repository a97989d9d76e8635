// Every writer on a disk that runs out of room part way through its output: at the first byte, in
// the middle of a buffered run of small writes, at the last flush. Each answers with the reason the
// way its caller tells it, the file it would replace keeps every byte, nothing new is left in the
// folder and the room the failed output took is free again. The same writers on a disk that fails
// (FaultFs): a write, the sync, the close or the rename that puts the output in place answers an
// error, which the caller tells the same way, and the folder is as it was.

#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/frmErrorReportDialog.h"
#include "docops/ApImgToPdf.h"
#include "docops/TiffPdfCommands.h"
#include "docops/frmAppendPdfFile.h"
#include "platform/AtomicOutput.h"
#include "platform/CommonDialog.h"
#include "platform/DataGrid.h"
#include "platform/FolderTree.h"
#include "platform/PageCounters.h"
#include "search/dlgSave.h"
#include "search/frmMain.h"
#include "support/FaultFs.h"
#include "support/ImageFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/PdfFixtures.h"
#include "support/Records.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "support/TiffFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

using namespace folvane;

namespace {

constexpr long long kPage = 4096;
const QString kFull = QStringLiteral("No space left on device");
const QString kIo = QStringLiteral("Input/output error");

/// Every file and folder below folder, as paths relative to it.
QStringList TreeEntries(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

/// How a caller tells of a failed write: an error line of its procedure, a message box, or both.
struct Told {
    const char *procedure = nullptr;
    const char *closingPiece = nullptr;
    QString boxStart;  ///< the start of the one box shown; null: no box is shown
};

struct Writer {
    const char *name;
    QString replaced;      ///< the old file the output would replace, relative to the case's folder
    QStringList folders;   ///< made in the case's folder first
    /// Writes into folder through the caller's entry point; true when the caller reports success.
    std::function<bool(const QString &folder)> run;
    Told told;
    QStringList others = {};  ///< further files the folder holds before the write, empty
    QString oldCopyOf = {};   ///< the old file is a copy of this input (the command edits it); else noise
};

/// Makes folder and the writer's folders in it; answers folder.
QString MakeFolderFor(const Writer &w, const QString &folder)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const QString &sub : w.folders)
        EXPECT_TRUE(QDir(folder).mkpath(sub));
    return folder;
}

/// Free sizes from nothing to a page short of what the output takes, in quarters: one run fails at
/// the first write, the last at the final flush or sync.
std::vector<long long> FreeSizes(long long needed)
{
    std::set<long long> sizes{0, kPage, needed - kPage};
    for (int quarter = 1; quarter < 4; ++quarter)
        sizes.insert(needed * quarter / 4 / kPage * kPage);
    std::vector<long long> below;
    std::copy_if(sizes.begin(), sizes.end(), std::back_inserter(below), [&](long long s) { return s >= 0 && s < needed; });
    return below;
}

class FillingDiskTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        State().PdfCounter = std::make_unique<PdfPageCounter>();
        frmAppendPdfFile::SetReportPresenter([this](frmErrorReportDialog &report) { reports << report.ReportText(); });
    }
    void TearDown() override
    {
        window.reset();
        fs.reset();  // after the window, whose folder views may look into it
        frmAppendPdfFile::SetReportPresenter([](frmErrorReportDialog &) {});
        State().PdfCounter.reset();
        MainWindowFixture::TearDown();
    }

    /// Makes the inputs and answers every writer, each through its caller's entry point.
    std::vector<Writer> Writers();
    /// After a write that failed with reason: the caller told of it once, the old file keeps every
    /// byte and the folder holds the entries it held.
    void ExpectFailedCleanly(const Writer &w, const QString &reason, qsizetype shownBefore, const QString &folder,
                             const QByteArray &old, const std::string &entries);

    test::TempDir dir;
    QStringList reports;  ///< the append runs' error reports
    /// Every box of the run, so a case can tell a success that is shown from a failure.
    test::ScriptedMsgBox messages;
    // The inputs lie outside the folders written to.
    QString longPdf, shortPdf, tailPdf, bigImage, tiff, longReport;
    QStringList images;
    std::unique_ptr<frmMain> window;  ///< the export lists the checked rows of its grid
    std::unique_ptr<test::FaultFs> fs;  ///< the disk that fails, where a case has one
};

std::vector<Writer> FillingDiskTest::Writers()
{
    // Inputs lie elsewhere. A long text document makes many small writes that qpdf's writer hands
    // on in pieces; the images, outputs of a few kilobytes.
    longPdf = test::MakeTaggedPdf(dir.path(), "long", 3000);
    shortPdf = test::MakeTaggedPdf(dir.path(), "short", 100);
    tailPdf = test::MakeTaggedPdf(dir.path(), "tail", 2);
    for (quint32 seed : {1u, 2u, 3u}) {
        images << dir.filePath(QStringLiteral("image%1.png").arg(seed));
        EXPECT_TRUE(test::NoiseImage(40, 40, seed).save(images.last()));
    }
    bigImage = dir.filePath("big.png");
    EXPECT_TRUE(test::NoiseImage(120, 120, 6).save(bigImage));
    tiff = test::MakeTiffOf(dir.filePath("pages.tif"), {test::NoiseImage(60, 60, 4), test::NoiseImage(60, 60, 5)});
    // The export lists the checked rows of the main window's grid.
    window = std::make_unique<frmMain>();
    test::PrepareResultGrid(*window);
    for (int row = 0; row < 2000; ++row)
        test::AddResultRow(*window, {QStringLiteral("document %1.pdf").arg(row), "3", GridCheck::Checked});
    for (int i = 0; i < 1500; ++i)
        longReport += QStringLiteral("/home/user/Documents/scans/2024/folder %1/document.pdf\r\n").arg(i);
    const auto commands = [](const char *procedure) {
        return Told{procedure, " of Class Module TiffPdfCommands at time"};
    };

    return {
        {"combine", "out.pdf", {},
         [&](const QString &f) {
             TiffPdfCommands combine;
             combine.colOrderedData = {test::RecordOf(longPdf), test::RecordOf(tailPdf)};
             combine.FileNameToSave = f + "/out.pdf";
             return combine.CombineOrderPdf();
         },
         commands("CombineOrderPdf")},
        {"append", "long_1.pdf", {},
         [&](const QString &f) {
             frmAppendPdfFile dialog;
             clsColSetOrderGrid record = test::RecordOf(longPdf);
             record.PageCount = 3000;
             dialog.colSelectedData.push_back(record);
             dialog.Form_Load();
             CommonDialog::SetOpenAnswerer([&](const CommonDialog::OpenRequest &) { return tailPdf; });
             dialog.cmdbrowse_Click();
             CommonDialog::SetOpenAnswerer([](const CommonDialog::OpenRequest &) { return QString(); });
             dialog.txtOutputFolder->setText(f);
             dialog.chkReplacePdfInfoUpdate->setChecked(true);
             reports.clear();
             const qsizetype shown = messages.texts().size();
             dialog.cmdAppend_Click();
             if (messages.texts().mid(shown) == QStringList{"Successfully appended file."})
                 return reports.isEmpty();
             // The run's failures are listed in its error report.
             EXPECT_EQ(reports.size(), 1);
             EXPECT_TRUE(reports.value(0).contains(longPdf + "\r\n")) << reports.value(0).toStdString();
             return false;
         },
         commands("AppendPdfFile")},
        {"information update", "out.pdf", {},
         [&](const QString &f) {
             return TiffPdfCommands().UpdatePdfMetaData(longPdf, "", "Title=Full", f + "/out.pdf");
         },
         commands("UpdatePdfMetaData")},
        {"split", "short/part_1.pdf", {"short"},
         [&](const QString &f) { return TiffPdfCommands().SplitPDFFiles(shortPdf, "", f, "part"); },
         commands("SplitPDFFiles")},
        {"TIFF to PDF", "out.pdf", {},
         [&](const QString &f) { return TiffPdfCommands().Convert_EachTiffToPDFbyOne(tiff, f + "/out.pdf"); },
         commands("Convert_EachTiffToPDFbyOne")},
        {"images to PDF", "out.pdf", {},
         [&](const QString &f) {
             ApImgToPdf merge;
             for (const QString &image : images)
                 merge.colOrderedData.push_back(test::RecordOf(image));
             merge.FileNameToSave = f + "/out.pdf";
             return merge.MergeConvert_TiffToPdfx();
         },
         {"MergeConvert_TiffToPdfx", " of Class Module ApImgToPdf at time"}},
        {"error report", "report.rtf", {},
         [&](const QString &f) {
             frmErrorReportDialog report;
             report.AddError("Folvane Error", "Following file(s) couldn't combined", longReport);
             const QString path = f + "/report.rtf";
             CommonDialog::SetSaveAnswerer([&](const CommonDialog::SaveRequest &) { return path; });
             report.cmdSave_Click();
             CommonDialog::SetSaveAnswerer([](const CommonDialog::SaveRequest &) { return QString(); });
             return test::ErrorLogLines().isEmpty();
         },
         {"cmdSave_Click", " of Form frmErrorReportDialog at time", "Unable to save the report!\r\n\r\n"}},
        {"export", "list.xls", {},
         [&](const QString &f) {
             dlgSave::SetModalRunner([&](dlgSave &d) {
                 d.ftvFolder->setSelectedPath(f);
                 d.txtFileName->setText("list");
                 d.cboFileType->setCurrentIndex(1);  // "Excel Worksheet(*.xls)"
                 d.txtColSaperator->setText(",");
                 d.ChkOpenFile->setChecked(false);
                 d.cmdSave_Click();
             });
             const qsizetype shown = messages.texts().size();
             window->cmdExport_Click();
             dlgSave::SetModalRunner({});
             return messages.texts().size() == shown + 1 && messages.texts().last().endsWith("Exported successfully");
         },
         {nullptr, nullptr, "Unable to export!\r\n\r\n"}},
        {"image to TIFF", "out.tif", {},
         [&](const QString &f) { return TiffPdfCommands().ConverImageToTiff(bigImage, f + "/out.tif", 1); },
         commands("ConverImageToTiff")},
        {"PDF to a multi-page TIFF", "out.tif", {},
         [&](const QString &f) { return TiffPdfCommands().ConvertPDFToImage(tailPdf, f + "/out.tif").toBool(); },
         commands("ConvertPDFToImage")},
        {"PDF pages to PNG files", "out_1.png", {},
         [&](const QString &f) { return TiffPdfCommands().ConvertPDFToImage(tailPdf, f + "/out.png").toBool(); },
         commands("ConvertPDFToImage")},
        {"pages added to a TIFF", "target.tif", {},
         [&](const QString &f) { return TiffPdfCommands().AppendFileTiffFile(f + "/target.tif", tiff, 1); },
         commands("AppendFileTiffFile"), {}, tiff},
        {"settings", "Settings/settings.ini", {"Settings"},
         [&](const QString &f) {
             const test::StorageAt at(f);
             Settings settings;
             settings.LoadDefaultSettings();
             settings.setExportLocation("/new");
             return QFile::exists(f + "/Settings/settings.ini") && settings.ExportLocation() == "/new"
                    && test::FileBytes(f + "/Settings/settings.ini").contains("/new");
         },
         {nullptr, nullptr, ""},
         {"Errors.Log"}},  // the settings' folder is the storage folder, which holds the error log
    };

}

void FillingDiskTest::ExpectFailedCleanly(const Writer &w, const QString &reason, qsizetype shownBefore,
                                          const QString &folder, const QByteArray &old, const std::string &entries)
{
    const QStringList boxes = messages.texts().mid(shownBefore);
    if (w.told.procedure) {
        EXPECT_TRUE(test::LoggedFor(w.told.procedure, w.told.closingPiece, reason))
            << test::ErrorLogLines().join('\n').toStdString();
    }
    if (w.told.boxStart.isNull()) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    } else {
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes[0].startsWith(w.told.boxStart)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(reason)) << boxes[0].toStdString();
    }
    EXPECT_EQ(test::FileBytes(folder + "/" + w.replaced), old) << "the old file was changed";
    EXPECT_EQ(TreeEntries(folder).join('\n').toStdString(), entries);
}

TEST_F(FillingDiskTest, EveryWriterReportsTheFullDiskAndKeepsTheOldFile)
{
    if (test::RanOnSmallDisk(8 << 20))
        return;
    const QString disk = test::SmallDisk();
    const std::vector<Writer> writers = Writers();
    ASSERT_FALSE(HasFailure());

    for (std::size_t i = 0; i < writers.size(); ++i) {
        const Writer &w = writers[i];
        SCOPED_TRACE(w.name);
        const auto makeFolder = [&](const QString &name) { return MakeFolderFor(w, disk + "/" + name); };

        // With room, the output is written: what it takes on the disk is the room the sweep stays below.
        const QString roomy = makeFolder(QStringLiteral("roomy%1").arg(i));
        test::ClearErrorLog();
        // An edited file is replaced only once the new one is written: both take room until then.
        long long edited = 0;
        if (!w.oldCopyOf.isEmpty()) {
            ASSERT_TRUE(QFile::copy(w.oldCopyOf, roomy + "/" + w.replaced));
            edited = (QFileInfo(w.oldCopyOf).size() + kPage - 1) / kPage * kPage;
        }
        const long long before = test::FreeBytes(disk);
        ASSERT_TRUE(w.run(roomy)) << (test::ErrorLogLines() + messages.texts()).join('\n').toStdString();
        const long long needed = before - test::FreeBytes(disk) + edited;
        ASSERT_GT(needed, 0);
        ASSERT_TRUE(QDir(roomy).removeRecursively());

        const QString folder = makeFolder(QStringLiteral("case%1").arg(i));
        const QString replaced = folder + "/" + w.replaced;
        const QByteArray old = w.oldCopyOf.isEmpty() ? test::NoiseBytes(3000, quint32(i)) : test::FileBytes(w.oldCopyOf);
        ASSERT_TRUE(WriteFileAtomically(replaced, old).ok);
        for (const QString &other : w.others)
            ASSERT_TRUE(WriteFileAtomically(folder + "/" + other, {}).ok);
        const std::string entries = TreeEntries(folder).join('\n').toStdString();

        for (const long long free : FreeSizes(needed)) {
            SCOPED_TRACE(QStringLiteral("%1 of the %2 bytes it needs free").arg(free).arg(needed).toStdString());
            test::ClearErrorLog();
            test::LeaveFree(disk, free);
            const qsizetype shown = messages.texts().size();

            EXPECT_FALSE(w.run(folder));

            ExpectFailedCleanly(w, kFull, shown, folder, old, entries);
            EXPECT_EQ(test::FreeBytes(disk), (free + kPage - 1) / kPage * kPage) << "the failed output still takes room";
        }
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QFile::remove(disk + "/filler"));
    }
}

TEST_F(FillingDiskTest, EveryWriterReportsAnErrorOfTheDiskAndKeepsTheOldFile)
{
    fs = std::make_unique<test::FaultFs>(dir.createFolder("disk"));
    ASSERT_TRUE(fs->Mounted()) << fs->Failure().toStdString();
    const std::vector<Writer> writers = Writers();
    ASSERT_FALSE(HasFailure());

    for (std::size_t i = 0; i < writers.size(); ++i) {
        const Writer &w = writers[i];
        SCOPED_TRACE(w.name);
        const auto makeFolder = [&](const QString &name) {
            const QString folder = MakeFolderFor(w, fs->Path(name));
            if (!w.oldCopyOf.isEmpty()) {
                EXPECT_TRUE(QFile::copy(w.oldCopyOf, folder + "/" + w.replaced));
            }
            return folder;
        };

        // Through the file system with no fault the output is written; its size places the faults.
        const QString fine = makeFolder(QStringLiteral("fine%1").arg(i));
        test::ClearErrorLog();
        ASSERT_TRUE(w.run(fine)) << (test::ErrorLogLines() + messages.texts()).join('\n').toStdString();
        const long long size = QFileInfo(fine + "/" + w.replaced).size();
        ASSERT_GT(size, 400);
        ASSERT_TRUE(QDir(fine).removeRecursively());

        const QString name = QStringLiteral("case%1").arg(i);
        const QString folder = makeFolder(name);
        const QByteArray old = w.oldCopyOf.isEmpty() ? test::NoiseBytes(3000, quint32(i)) : test::FileBytes(w.oldCopyOf);
        ASSERT_TRUE(WriteFileAtomically(folder + "/" + w.replaced, old).ok);
        for (const QString &other : w.others)
            ASSERT_TRUE(WriteFileAtomically(folder + "/" + other, {}).ok);
        const std::string entries = TreeEntries(folder).join('\n').toStdString();

        // Every file written in the output's folder fails, its hidden temporary among them; the
        // error log beside the settings' folder does not.
        const QString written = QDir::cleanPath(name + "/" + QFileInfo(w.replaced).path()) + "/*";
        using Op = test::FaultFs::Op;
        struct Fault {
            const char *what;
            test::FaultFs::Fault fault;
            QString reason;
        };
        const Fault faults[] = {
            {"a write early in the file fails", {.op = Op::Write, .file = written, .from = 100}, kIo},
            {"a write in the middle fails", {.op = Op::Write, .file = written, .from = size / 2}, kIo},
            {"the disk is full three quarters in", {.op = Op::Write, .file = written, .from = size * 3 / 4, .error = ENOSPC}, kFull},
            {"the sync fails", {.op = Op::Fsync, .file = written}, kIo},
            {"the close fails", {.op = Op::Close, .file = written}, kIo},
            {"the rename into place fails", {.op = Op::Rename, .file = written}, kIo},
        };
        for (const Fault &f : faults) {
            SCOPED_TRACE(f.what);
            test::ClearErrorLog();
            const qsizetype shown = messages.texts().size();
            fs->Fail(f.fault);
            EXPECT_FALSE(w.run(folder));
            fs->Clear();
            ExpectFailedCleanly(w, f.reason, shown, folder, old, entries);
        }
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

}  // namespace
