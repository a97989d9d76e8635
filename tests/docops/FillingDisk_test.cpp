// Every writer on a disk that runs out of room part way through its output: at the first byte, in
// the middle of a buffered run of small writes, at the last flush. Each answers with the reason the
// way its caller tells it, the file it would replace keeps every byte, nothing new is left in the
// folder and the room the failed output took is free again.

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
        frmAppendPdfFile::SetReportPresenter([](frmErrorReportDialog &) {});
        State().PdfCounter.reset();
        MainWindowFixture::TearDown();
    }

    test::TempDir dir;
    QStringList reports;  ///< the append runs' error reports
};

TEST_F(FillingDiskTest, EveryWriterReportsTheFullDiskAndKeepsTheOldFile)
{
    if (test::RanOnSmallDisk(8 << 20))
        return;
    const QString disk = test::SmallDisk();

    // Inputs lie elsewhere. A long text document makes many small writes that qpdf's writer hands
    // on in pieces; the images, outputs of a few kilobytes.
    const QString longPdf = test::MakeTaggedPdf(dir.path(), "long", 3000);
    const QString shortPdf = test::MakeTaggedPdf(dir.path(), "short", 100);
    const QString tailPdf = test::MakeTaggedPdf(dir.path(), "tail", 2);
    QStringList images;
    for (quint32 seed : {1u, 2u, 3u}) {
        images << dir.filePath(QStringLiteral("image%1.png").arg(seed));
        ASSERT_TRUE(test::NoiseImage(40, 40, seed).save(images.last()));
    }
    const QString bigImage = dir.filePath("big.png");
    ASSERT_TRUE(test::NoiseImage(120, 120, 6).save(bigImage));
    const QString tiff = test::MakeTiffOf(dir.filePath("pages.tif"), {test::NoiseImage(60, 60, 4), test::NoiseImage(60, 60, 5)});
    // The export lists the checked rows of the main window's grid.
    frmMain window;
    test::PrepareResultGrid(window);
    for (int row = 0; row < 2000; ++row)
        test::AddResultRow(window, {QStringLiteral("document %1.pdf").arg(row), "3", GridCheck::Checked});
    // Every box of the run, so a case can tell a success that is shown from a failure.
    test::ScriptedMsgBox messages;
    QString longReport;
    for (int i = 0; i < 1500; ++i)
        longReport += QStringLiteral("/home/user/Documents/scans/2024/folder %1/document.pdf\r\n").arg(i);
    const auto commands = [](const char *procedure) {
        return Told{procedure, " of Class Module TiffPdfCommands at time"};
    };

    const std::vector<Writer> writers = {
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
             window.cmdExport_Click();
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

    for (std::size_t i = 0; i < writers.size(); ++i) {
        const Writer &w = writers[i];
        SCOPED_TRACE(w.name);
        const auto makeFolder = [&](const QString &name) {
            const QString folder = disk + "/" + name;
            EXPECT_TRUE(QDir().mkpath(folder));
            for (const QString &sub : w.folders)
                EXPECT_TRUE(QDir(folder).mkpath(sub));
            return folder;
        };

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

            const QStringList boxes = messages.texts().mid(shown);

            if (w.told.procedure) {
                EXPECT_TRUE(test::LoggedFor(w.told.procedure, w.told.closingPiece, kFull))
                    << test::ErrorLogLines().join('\n').toStdString();
            }
            if (w.told.boxStart.isNull()) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
            } else {
                ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
                EXPECT_TRUE(boxes[0].startsWith(w.told.boxStart)) << boxes[0].toStdString();
                EXPECT_TRUE(boxes[0].contains(kFull)) << boxes[0].toStdString();
            }
            EXPECT_EQ(test::FileBytes(replaced), old) << "the old file was changed";
            EXPECT_EQ(TreeEntries(folder).join('\n').toStdString(), entries);
            EXPECT_EQ(test::FreeBytes(disk), (free + kPage - 1) / kPage * kPage) << "the failed output still takes room";
        }
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QFile::remove(disk + "/filler"));
    }
}

}  // namespace
