/*
 * Tests the append dialog frmAppendPdfFile by calling its handlers, as the main window and a user
 * would. Files are handed over in colSelectedData with their page counts, and Form_Load builds the
 * grid from them. The append file is picked through a scripted CommonDialog open box, and
 * cmdAppend_Click runs one append per checked row into the output folder. Message boxes, shell
 * requests and the error report are captured by ScriptedMsgBox, ShellRecorder and a report
 * presenter, so tests compare their exact texts. Outputs are named per row from the name options
 * and checked through page markers. Failed rows are gathered into one report in grid order, and
 * saved options are checked by loading the settings file again.
 */
#include "docops/frmAppendPdfFile.h"

#include "app/GridColumns.h"
#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/frmErrorReportDialog.h"
#include "docops/modDocOps.h"
#include "platform/CommonDialog.h"
#include "platform/DataGrid.h"
#include "platform/PageCounters.h"
#include "support/HostileStructures.h"
#include "support/MainWindowFixture.h"
#include "support/PdfFixtures.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "support/WithinLimits.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace folvane;
using folvane::test::MakeTaggedPdf;
using folvane::test::Markers;
using folvane::test::PageMarkers;

namespace {

// The foreground colour a range cell gets when it fails validation. A cell not flagged reads back
// as a default, invalid QColor, which RangeColours compares against.
const QColor kRed(255, 0, 0);

// SetUp installs a PDF page counter in State and swaps the report presenter for one that stores
// the report text. TearDown puts back presenters that do nothing, because the stored lambda
// captures this fixture and must not outlive it.
class AppendDialogTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        State().PdfCounter = std::make_unique<PdfPageCounter>();
        frmAppendPdfFile::SetReportPresenter([this](frmErrorReportDialog &report) { reports.push_back(report.ReportText()); });
        out = dir.createFolder("out");
    }
    void TearDown() override
    {
        frmAppendPdfFile::SetReportPresenter([](frmErrorReportDialog &) {});
        CommonDialog::SetOpenAnswerer([](const CommonDialog::OpenRequest &) { return QString(); });
        State().PdfCounter.reset();
        MainWindowFixture::TearDown();
    }

    /// A loaded dialog listing the files, as the main window hands them over; their page counts
    /// read here, unless the files are made to hurt a reader: then each says one page.
    std::unique_ptr<frmAppendPdfFile> Dialog(const QStringList &sources, bool countPages = true)
    {
        // Form_Load runs only after every record is pushed, because the grid is built from
        // colSelectedData. With countPages false each row claims one page, so the test process
        // never opens the file.
        auto dlg = std::make_unique<frmAppendPdfFile>();
        for (const QString &path : sources) {
            const QFileInfo fi(path);
            clsColSetOrderGrid r;
            r.filename = fi.fileName();
            r.FileLocation = fi.absolutePath();
            r.PageCount = countPages ? test::QpdfPageCount(path) : 1;
            dlg->colSelectedData.push_back(r);
        }
        dlg->Form_Load();
        return dlg;
    }

    /// Picks the append file through the open-file box, as the user would.
    static void Pick(frmAppendPdfFile &dlg, const QString &path)
    {
        // The answerer returns the path only for this one browse. Resetting it to an empty answer
        // afterwards makes any later browse act as a cancelled box.
        CommonDialog::SetOpenAnswerer([path](const CommonDialog::OpenRequest &) { return path; });
        dlg.cmdbrowse_Click();
        CommonDialog::SetOpenAnswerer([](const CommonDialog::OpenRequest &) { return QString(); });
    }

    /// A dialog over the sources with the append file picked and the output folder set.
    std::unique_ptr<frmAppendPdfFile> ReadyDialog(const QStringList &sources, const QString &appendFile,
                                                  bool countPages = true)
    {
        auto dlg = Dialog(sources, countPages);
        Pick(*dlg, appendFile);
        dlg->txtOutputFolder->setText(out);
        return dlg;
    }

    static void SetRanges(frmAppendPdfFile &dlg, const QStringList &ranges)
    {
        // Row 0 is the header, so grid row r takes ranges[r-1] in the last column, the range
        // column. QStringList::value gives an empty cell when fewer ranges than rows are given.
        DataGrid &grid = *dlg.vsFilesSetOrder;
        for (int r = 1; r < grid.Rows(); ++r)
            grid.setTextMatrix(r, grid.Cols() - 1, ranges.value(r - 1));
    }

    static std::vector<QColor> RangeColours(const frmAppendPdfFile &dlg)
    {
        const DataGrid &grid = *dlg.vsFilesSetOrder;
        std::vector<QColor> colours;
        // Follows the same row mapping as SetRanges, so colours come back in the order the ranges
        // were given.
        for (int r = 1; r < grid.Rows(); ++r)
            colours.push_back(grid.Cell(flexcpForeColor, r, grid.Cols() - 1).value<QColor>());
        return colours;
    }

    QString OutFile(const QString &name) const { return out + "/" + name; }

    test::TempDir dir;
    QString out;
    test::ScriptedMsgBox box;
    test::ShellRecorder shell;
    std::vector<QString> reports;
};

QString ReportFor(const QString &failures)
{
    // The exact report text. Two lines of 51 '=' frame the heading and two lines of 51 '-' frame
    // the message. Lines end in CRLF, and the failures list ends with two more CRLFs.
    const QString equals(51, '='), hyphens(51, '-');
    return equals + "\r\nFolvane Error\r\n" + equals + "\r\n" + hyphens + "\r\nFollowing file(s) couldn't combined\r\n"
           + hyphens + "\r\n\r\n" + failures + "\r\n\r\n";
}

}  // namespace

// In base-name mode the name is the source name without its last extension, then "_", then the row
// number; the manual name and separator are ignored. "report.final.pdf" in row 3 gives
// "report.final_3.pdf", and a folder ending in "/" gets no second separator. In manual mode the
// manual name loses a ".pdf" ending and takes the separator and the row number. So "merged" with
// "-" gives "merged-2.pdf", with no separator "merged2.pdf", and an empty name "2.pdf".
TEST_F(AppendDialogTest, OutputNamesFollowTheNameOption)
{
    const QString folder = dir.createFolder("D/Out");
    auto dlg = Dialog({"/docs/a.pdf", "/docs/README", "/docs/report.final.pdf"});
    struct Case {
        bool manual;
        QString folderText, manualName, separator;
        int row;
        QString expected;
    } cases[] = {
        {false, folder, "", "", 3, folder + "/report.final_3.pdf"},
        {false, folder + "/", "", "", 3, folder + "/report.final_3.pdf"},
        {false, folder, "", "", 1, folder + "/a_1.pdf"},
        {false, folder, "", "", 2, folder + "/README_2.pdf"},
        {false, folder, "ignored.pdf", "-", 1, folder + "/a_1.pdf"},
        {true, folder, "merged.pdf", "-", 2, folder + "/merged-2.pdf"},
        {true, folder, "merged", "-", 2, folder + "/merged-2.pdf"},
        {true, folder, "merged", "", 2, folder + "/merged2.pdf"},
        {true, folder, "", "", 2, folder + "/2.pdf"},
        {true, folder + "/", "v1.2.final.pdf", "_", 3, folder + "/v1.2.final_3.pdf"},
    };
    for (const Case &c : cases) {
        (c.manual ? dlg->optmanual : dlg->optBasename)->setChecked(true);
        dlg->txtOutputFolder->setText(c.folderText);
        dlg->txtmanualfilename->setText(c.manualName);
        dlg->txtseparator->setText(c.separator);
        EXPECT_EQ(dlg->OutputFileName(c.row), c.expected) << c.expected.toStdString();
    }
}

TEST_F(AppendDialogTest, OpensWithItsRowsAndOptions)
{
    const QString a = MakeTaggedPdf(dir.path(), "a", 2), b = MakeTaggedPdf(dir.path(), "b", 3);
    auto dlg = Dialog({a, b});
    const DataGrid &grid = *dlg->vsFilesSetOrder;
    // A header row plus one row per file gives 3 rows for two files. The range column is column 8
    // of 9, and it starts at "0" for every row.
    ASSERT_EQ(grid.Rows(), 3);
    ASSERT_EQ(grid.Cols(), 9);
    EXPECT_EQ(grid.TextMatrix(0, 8), "Range");
    EXPECT_EQ(grid.TextMatrix(2, 0), "b.pdf");
    EXPECT_EQ(grid.TextMatrix(2, 2), "3");
    EXPECT_EQ(grid.TextMatrix(2, 3), dir.path());
    EXPECT_EQ(grid.TextMatrix(1, 8), "0");
    // Rows start checked, and the size, type and modified columns are looked up by key and hidden.
    EXPECT_EQ(grid.Cell(flexcpChecked, 1, 1).toInt(), GridCheck::Checked);
    for (QLatin1StringView hidden : {ColumnKey::Size, ColumnKey::Type, ColumnKey::Modified})
        EXPECT_TRUE(grid.ColHidden(ColumnOf(hidden))) << hidden.data();
    EXPECT_FALSE(grid.ColHidden(8));
    EXPECT_TRUE(dlg->optBasename->isChecked());
    EXPECT_FALSE(dlg->txtmanualfilename->isEnabled());
    EXPECT_FALSE(dlg->txtseparator->isEnabled());
    EXPECT_TRUE(dlg->OptAtEnd->isChecked());
    EXPECT_EQ(dlg->windowTitle(), "Append pdf file");

    dlg->optmanual->click();
    EXPECT_TRUE(dlg->txtmanualfilename->isEnabled());
    EXPECT_TRUE(dlg->txtseparator->isEnabled());
    dlg->optBasename->click();
    EXPECT_FALSE(dlg->txtseparator->isEnabled());

    // Space toggles every selected row's check box; the editable columns open to the left button only.
    dlg->vsFilesSetOrder->Select(1, 0, 2, 0);
    // Key code 32 is space. Both selected rows go from checked to unchecked.
    dlg->vsFilesSetOrder_KeyDown(32, 0);
    EXPECT_EQ(grid.Cell(flexcpChecked, 1, 1).toInt(), GridCheck::Unchecked);
    EXPECT_EQ(grid.Cell(flexcpChecked, 2, 1).toInt(), GridCheck::Unchecked);
    dlg->vsFilesSetOrder->Select(1, 8, 1, 8);
    // A left-button press (button 1) on the range cell makes the grid editable (2); the same press
    // on the name cell leaves it not editable (0).
    dlg->vsFilesSetOrder_MouseDown(1, 0, 0, 0);
    EXPECT_EQ(grid.Editable(), 2);
    dlg->vsFilesSetOrder->Select(1, 0, 1, 0);
    dlg->vsFilesSetOrder_MouseDown(1, 0, 0, 0);
    EXPECT_EQ(grid.Editable(), 0);
}

TEST_F(AppendDialogTest, AppendsAtStartOrAtEndWithTheRangeOnTheAppendFile)
{
    const QString s1 = MakeTaggedPdf(dir.path(), "s1", 2), s2 = MakeTaggedPdf(dir.path(), "s2", 3);
    const QString app = MakeTaggedPdf(dir.path(), "app", 5);
    for (const bool atStart : {false, true}) {
        // Both outputs are removed, so each pass of the loop is judged only by its own run.
        QFile::remove(OutFile("s1_1.pdf"));
        QFile::remove(OutFile("s2_2.pdf"));
        auto dlg = ReadyDialog({s1, s2}, app);
        (atStart ? dlg->OptAtStart : dlg->OptAtEnd)->setChecked(true);
        // Add fills the checked rows only; row 2 keeps "0", which stands for every page.
        dlg->vsFilesSetOrder->setCell(flexcpChecked, 2, 1, GridCheck::Unchecked);
        dlg->txtRange->setText("2-4");
        // Add copies "2-4" into the checked row 1 only. The range applies to the append file, so
        // row 1 gets app pages 2 to 4 and row 2 gets all five.
        dlg->cmdAddRange_Click();
        EXPECT_EQ(dlg->vsFilesSetOrder->TextMatrix(1, 8), "2-4");
        EXPECT_EQ(dlg->vsFilesSetOrder->TextMatrix(2, 8), "0");

        // Only the messages raised after this point, the ones from this pass's run, are compared.
        const auto before = box.calls().size();
        dlg->cmdAppend_Click();

        const QStringList first = atStart ? Markers("app", {2, 3, 4}) + Markers("s1", {1, 2})
                                          : Markers("s1", {1, 2}) + Markers("app", {2, 3, 4});
        const QStringList second = atStart ? Markers("app", {1, 2, 3, 4, 5}) + Markers("s2", {1, 2, 3})
                                           : Markers("s2", {1, 2, 3}) + Markers("app", {1, 2, 3, 4, 5});
        EXPECT_EQ(PageMarkers(OutFile("s1_1.pdf")), first) << atStart;
        EXPECT_EQ(PageMarkers(OutFile("s2_2.pdf")), second) << atStart;
        EXPECT_EQ(box.texts().mid(static_cast<int>(before)), QStringList{"Successfully appended file."});
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        // After the run the Append button is enabled again and the progress bar is back at 0.
        EXPECT_TRUE(dlg->cmdAppend->isEnabled());
        EXPECT_EQ(dlg->ProgressBar1->value(), 0);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(shell.requests().empty());
    // The source file is read, never written: s1 still holds its own two pages.
    EXPECT_EQ(PageMarkers(s1), Markers("s1", {1, 2}));
}

TEST_F(AppendDialogTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString s1 = MakeTaggedPdf(dir.path(), "s1", 1), s2 = MakeTaggedPdf(dir.path(), "s2", 1);
    const QString app = MakeTaggedPdf(dir.path(), "app", 1);
    const QStringList appended1 = Markers("s1", {1}) + Markers("app", {1});
    const QStringList appended2 = Markers("s2", {1}) + Markers("app", {1});
    const QStringList old1 = Markers("s1_1", {1}), old2 = Markers("s2_2", {1});
    using R = MsgResult;
    struct Case {
        const char *name;
        bool replaceChecked;
        std::vector<R> answers;
        int questions;
        QStringList expected1, expected2;
    } cases[] = {
        {"Yes then No", false, {R::Yes, R::No}, 2, appended1, old2},
        {"No to both", false, {R::No, R::No}, 2, old1, old2},
        {"Replace checked", true, {}, 0, appended1, appended2},
    };
    for (const Case &c : cases) {
        // Both outputs are made again in each case, because an earlier case may have replaced
        // them.
        MakeTaggedPdf(out, "s1_1", 1);
        MakeTaggedPdf(out, "s2_2", 1);
        test::ScriptedMsgBox answers;
        for (R a : c.answers)
            answers.answer(a);
        auto dlg = ReadyDialog({s1, s2}, app);
        dlg->chkReplacePdfInfoUpdate->setChecked(c.replaceChecked);
        dlg->cmdAppend_Click();

        EXPECT_EQ(PageMarkers(OutFile("s1_1.pdf")), c.expected1) << c.name;
        EXPECT_EQ(PageMarkers(OutFile("s2_2.pdf")), c.expected2) << c.name;
        QStringList expectedTexts;
        if (c.questions > 0)
            expectedTexts << OutFile("s1_1.pdf") + " Already exists. Do you Wants to Replace it?"
                          << OutFile("s2_2.pdf") + " Already exists. Do you Wants to Replace it?";
        expectedTexts << "Successfully appended file.";
        EXPECT_EQ(answers.texts(), expectedTexts) << c.name;
        if (c.questions > 0) {
            // The question box offers Yes and No, shows no icon and carries the program's title.
            EXPECT_EQ(answers.calls()[0].buttons, MsgButtons::YesNo);
            EXPECT_EQ(answers.calls()[0].icon, MsgIcon::None);
            EXPECT_EQ(answers.calls()[0].title, "Folvane 1.1");
        }
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(AppendDialogTest, FailedRowsReachTheReportInGridOrderAndLeaveNoOutput)
{
    const QString good1 = MakeTaggedPdf(dir.path(), "g1", 1), good2 = MakeTaggedPdf(dir.path(), "g2", 2);
    const QString damaged = dir.createFile("bad.pdf", "%PDF-1.4 not really");
    const QString backwards = MakeTaggedPdf(dir.path(), "c", 1);
    const QString app = MakeTaggedPdf(dir.path(), "app", 5);
    auto dlg = ReadyDialog({good1, damaged, good2, backwards}, app);
    // "3-2" passes the dialog's checks (no number above the count) but names no pages to the engine.
    SetRanges(*dlg, {"0", "0", "1", "3-2"});
    dlg->ChkOpenFolderAppPdf->setChecked(true);
    dlg->cmdAppend_Click();

    ASSERT_EQ(reports.size(), 1u);
    // The report lists the damaged file, then the backwards one, in grid order. No success message
    // is shown when any row failed.
    EXPECT_EQ(reports[0], ReportFor(damaged + "\r\n" + backwards + "\r\n"));
    EXPECT_EQ(box.texts(), QStringList{});
    EXPECT_EQ(PageMarkers(OutFile("g1_1.pdf")), Markers("g1", {1}) + Markers("app", {1, 2, 3, 4, 5}));
    // Outputs are numbered by grid row, so g2 in row 3 becomes g2_3.pdf even though row 2 failed.
    EXPECT_EQ(PageMarkers(OutFile("g2_3.pdf")), Markers("g2", {1, 2}) + Markers("app", {1}));
    EXPECT_FALSE(QFile::exists(OutFile("bad_2.pdf")));
    EXPECT_FALSE(QFile::exists(OutFile("c_4.pdf")));
    // The folder still opens after a report, and the dialog closes.
    ASSERT_EQ(shell.requests().size(), 1u);
    // With the open-folder box checked the output folder is still explored after the report, and
    // the dialog is accepted.
    EXPECT_EQ(shell.requests()[0].verb, Shell::Verb::Explore);
    EXPECT_EQ(shell.requests()[0].target, out);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(AppendDialogTest, AnAppendThatFillsTheDiskIsReportedAndKeepsTheFileItWouldReplace)
{
    // The disk holds 4 << 20 bytes, 4 MiB. Two 3 MB noise pages that do not compress cannot be
    // written into it together, so the run must fail.
    if (test::RanOnSmallDisk(4 << 20))
        return;
    out = test::SmallDisk();
    const QString source = test::MakeNoisePdf(dir.path(), "s", 1, 1000, 1000);  // 3 MB that do not compress
    const QString app = test::MakeNoisePdf(dir.path(), "app", 1, 1000, 1000);
    const QString old = MakeTaggedPdf(out, "s_1", 2);
    const QByteArray oldBytes = test::FileBytes(old);
    const QStringList entries = test::FolderEntries(out);
    auto dlg = ReadyDialog({source}, app);
    dlg->chkReplacePdfInfoUpdate->setChecked(true);
    dlg->cmdAppend_Click();

    ASSERT_EQ(reports.size(), 1u) << box.texts().join('\n').toStdString();
    EXPECT_EQ(reports[0], ReportFor(source + "\r\n"));
    EXPECT_EQ(box.texts(), QStringList{});  // no "Successfully appended file."
    // With replace checked the old s_1.pdf is kept byte for byte, and the folder lists the same
    // entries as before, with nothing added.
    EXPECT_EQ(test::FileBytes(old), oldBytes);
    EXPECT_EQ(test::FolderEntries(out), entries);
}

TEST_F(AppendDialogTest, NoOutputReplacesAFileTheRunReads)
{
    const QString app = MakeTaggedPdf(out, "app_1", 1);
    const QString a = MakeTaggedPdf(dir.path(), "a", 1), b = MakeTaggedPdf(dir.path(), "b", 1);
    const QString readLater = MakeTaggedPdf(out, "app_2", 2);
    const QString ownSource = MakeTaggedPdf(out, "app_4", 1);
    auto dlg = ReadyDialog({a, b, readLater, ownSource}, app);
    dlg->optmanual->setChecked(true);
    dlg->txtmanualfilename->setText("app");
    dlg->txtseparator->setText("_");
    dlg->chkReplacePdfInfoUpdate->setChecked(true);
    dlg->cmdAppend_Click();

    // Row 1 would write over the append file, row 2 over row 3's source, row 4 over its own source.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], ReportFor(a + "\r\n" + b + "\r\n" + ownSource + "\r\n"));
    EXPECT_EQ(PageMarkers(app), Markers("app_1", {1}));
    EXPECT_EQ(PageMarkers(readLater), Markers("app_2", {1, 2}));
    EXPECT_EQ(PageMarkers(ownSource), Markers("app_4", {1}));
    // Row 3, app_3.pdf, is the only output written. It holds app_2's two pages followed by the
    // append file's one page.
    EXPECT_EQ(PageMarkers(OutFile("app_3.pdf")), Markers("app_2", {1, 2}) + Markers("app_1", {1}));
}

TEST_F(AppendDialogTest, BadRangeCellsTurnRedAndStopTheRunUntilCorrected)
{
    // The append file has 5 pages. "6" and "2-6" pass that count, and "x" and "1-2-3" are
    // malformed, so these four turn red. "3-2", "" and "0" pass the dialog's checks.
    const QStringList cells{"6", "2-6", "3-2", "", "0", "x", "1-2-3"};
    QStringList sources;
    for (int i = 0; i < cells.size(); ++i)
        sources << MakeTaggedPdf(dir.path(), QString("s%1").arg(i + 1), 1);
    const QString app = MakeTaggedPdf(dir.path(), "app", 5);
    auto dlg = ReadyDialog(sources, app);
    SetRanges(*dlg, cells);
    dlg->cmdAppend_Click();

    const QColor none;
    EXPECT_EQ(RangeColours(*dlg), (std::vector<QColor>{kRed, kRed, none, none, none, kRed, kRed}));
    EXPECT_EQ(box.texts(), QStringList{"Invalid range entered."});
    // A red cell stops the whole run, so even row 3, whose cell passed, gets no output, and the
    // Append button stays enabled.
    EXPECT_FALSE(QFile::exists(OutFile("s3_3.pdf")));
    EXPECT_TRUE(dlg->cmdAppend->isEnabled());
    bool logged = false;
    // The validation failure is logged under the form and the procedure ValidateGridRange.
    for (const QString &line : test::ErrorLogLines())
        logged |= line.contains("in procedure ValidateGridRange at Line No. ") && line.contains(" of Form frmAppendPdfFile- ");
    EXPECT_TRUE(logged) << test::ErrorLogLines().join('\n').toStdString();

    // Once corrected, all colours clear and row 2 ("2-5") gets app pages 2 to 5 after its source
    // page.
    SetRanges(*dlg, {"5", "2-5", "1", "", "0", "1", "1"});
    dlg->cmdAppend_Click();
    EXPECT_EQ(RangeColours(*dlg), std::vector<QColor>(cells.size(), none));
    EXPECT_EQ(PageMarkers(OutFile("s2_2.pdf")), Markers("s2", {1}) + Markers("app", {2, 3, 4, 5}));
    EXPECT_EQ(box.texts().back(), "Successfully appended file.");
}

TEST_F(AppendDialogTest, ATypedAppendPathWithoutACountFailsEveryRangeCell)
{
    const QString s = MakeTaggedPdf(dir.path(), "s", 1), app = MakeTaggedPdf(dir.path(), "app", 3);
    auto dlg = Dialog({s, s});
    // The append path is typed, not picked, so the dialog holds no page count for it. Even "0" and
    // an empty cell then fail, as the expected colours show.
    dlg->txtAppendFile->setText(app);
    dlg->txtOutputFolder->setText(out);
    SetRanges(*dlg, {"0", ""});
    dlg->cmdAppend_Click();
    EXPECT_EQ(RangeColours(*dlg), (std::vector<QColor>{kRed, kRed}));
    EXPECT_EQ(box.texts(), QStringList{"Invalid range entered."});
}

TEST_F(AppendDialogTest, AddChecksTheRangeBoxAgainstTheAppendFile)
{
    const QString s = MakeTaggedPdf(dir.path(), "s", 1), app = MakeTaggedPdf(dir.path(), "app", 5);
    const QString damaged = dir.createFile("damaged.pdf", "garbage");
    struct Case {
        QString appendText, range;
        QStringList messages;
        bool copied;
    } cases[] = {
        {app, "2-4", {}, true},
        {app, "5", {}, true},
        {app, "", {}, true},
        {app, "2--3", {"Invalid range"}, false},
        {app, "1-2-3", {"Invalid range"}, false},
        {app, "-3", {"Invalid range"}, false},
        {app, "3-", {"Invalid range"}, false},
        {app, "6", {"Invalid range"}, false},
        {app, "1-x", {}, false}, // pasted text: refused without a message
        {"", "1", {"Specified file not exists or invalid filename."}, false},
        {dir.filePath("missing.pdf"), "1", {"Specified file not exists or invalid filename."}, false},
        {damaged, "1", {}, false},
    };
    for (const Case &c : cases) {
        test::ScriptedMsgBox messages;
        auto dlg = Dialog({s, s});
        // Row 2 is unchecked, so it must keep "0" whatever Add does to row 1.
        dlg->vsFilesSetOrder->setCell(flexcpChecked, 2, 1, GridCheck::Unchecked);
        // A typed path: Add counts the file itself.
        dlg->txtAppendFile->setText(c.appendText);
        dlg->txtRange->setText(c.range);
        dlg->cmdAddRange_Click();
        EXPECT_EQ(messages.texts(), c.messages) << c.range.toStdString();
        // A range that passes is copied as typed, including an empty one. A refused range leaves
        // row 1 at "0", whether it is refused with a message or without one, as for "1-x" or the
        // damaged file.
        EXPECT_EQ(dlg->vsFilesSetOrder->TextMatrix(1, 8), c.copied ? c.range : "0") << c.range.toStdString();
        EXPECT_EQ(dlg->vsFilesSetOrder->TextMatrix(2, 8), "0");
    }
}

TEST_F(AppendDialogTest, KeyFiltersDropWhatTheBoxesCannotTake)
{
    struct KeyCase {
        int code;
        bool digitOrBackspace;
    } keys[] = {{8, true}, {48, true}, {53, true}, {57, true}, {47, false}, {58, false}, {45, false}, {65, false}, {0, false}};
    // Codes 8 and 48 to 57 (backspace and the digits) pass. 47 and 58, just outside the digits, do
    // not.
    for (const KeyCase &k : keys)
        EXPECT_EQ(modDocOps::IsDigitOrBackspace(k.code), k.digitOrBackspace) << k.code;

    auto dlg = Dialog({});
    for (const KeyCase &k : keys) {
        int code = k.code;
        dlg->txtRange_KeyPress(code);
        // The range box lets 45 ('-') through as well as digits and backspace. Every other code is
        // set to 0, which drops the key.
        EXPECT_EQ(code, k.digitOrBackspace || k.code == 45 ? k.code : 0) << k.code;
    }

    // The expected tip keeps a backslash followed by n as two plain characters, not as a line
    // break.
    const QString tip = QString::fromUtf8("A filename can not contain any of the following character.\\n \\/*:''<>|");
    for (QLineEdit *box : {dlg->txtmanualfilename, dlg->txtseparator}) {
        auto press = [&](int &code) {
            box == dlg->txtmanualfilename ? dlg->txtmanualfilename_KeyPress(code) : dlg->txtseparator_KeyPress(code);
        };
        int plain = 'a';
        press(plain);
        EXPECT_EQ(plain, 'a');
        EXPECT_TRUE(box->toolTip().isEmpty());
        // Each of these nine codes is dropped by both filename boxes. The first refused key sets
        // the tip, and a later plain key leaves the tip in place.
        for (int bad : {124, 92, 47, 42, 58, 63, 34, 60, 62}) {
            int code = bad;
            press(code);
            EXPECT_EQ(code, 0) << bad;
        }
        EXPECT_EQ(box->toolTip(), tip);
        press(plain);
        EXPECT_EQ(box->toolTip(), tip);
    }

    // Real typing goes through the same filters.
    dlg->optmanual->click();
    // Typed keys pass through the same filters: '/' and ':' are dropped from "a/b:c".
    QTest::keyClicks(dlg->txtmanualfilename, "a/b:c");
    EXPECT_EQ(dlg->txtmanualfilename->text(), "abc");
    QTest::keyClicks(dlg->txtRange, "1a-3x");
    QTest::keyClick(dlg->txtRange, Qt::Key_Backspace);
    // Letters are dropped, so "1a-3x" becomes "1-3", and backspace then removes the 3.
    EXPECT_EQ(dlg->txtRange->text(), "1-");
}

TEST_F(AppendDialogTest, ThePickerCountsTheAppendFileAndRefusesWhatItCannotUse)
{
    const QString good = MakeTaggedPdf(dir.path(), "good", 4);
    const QString damaged = dir.createFile("damaged.pdf", QByteArray(300, 'x'));
    const QString text = dir.createFile("notes.txt", "hello");
    struct Case {
        QString picked;
        QStringList messages;
        QString textAfter;
        int countAfter;
    } cases[] = {
        {good, {}, good, 4},
        {damaged, {"file is corrupted or no page found."}, "", -1},
        {text, {"Invalid file type."}, "", -2},
    };
    for (const Case &c : cases) {
        test::ScriptedMsgBox messages;
        auto dlg = Dialog({});
        Pick(*dlg, c.picked);
        EXPECT_EQ(messages.texts(), c.messages) << c.picked.toStdString();
        EXPECT_EQ(dlg->txtAppendFile->text(), c.textAfter);
        // countAfter is a marker of this table: -1 checks for a count below 1, and -2 skips the
        // count check for the non-PDF case.
        if (c.countAfter == -1) {
            EXPECT_LT(dlg->AppendFilePageCount(), 1);
        } else if (c.countAfter >= 0) {
            EXPECT_EQ(dlg->AppendFilePageCount(), c.countAfter);
        }
    }

    // The box is asked for one PDF; a cancelled box keeps the file already chosen and counts it again.
    CommonDialog::OpenRequest seen;
    CommonDialog::SetOpenAnswerer([&](const CommonDialog::OpenRequest &r) {
        seen = r;
        return QString();
    });
    auto dlg = Dialog({});
    // The typed file stays when the box is cancelled, and the browse counts it again, giving 4.
    dlg->txtAppendFile->setText(good);
    dlg->cmdbrowse_Click();
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_EQ(seen.filter, "PDF Files (*.pdf)|*.pdf");
    EXPECT_EQ(dlg->txtAppendFile->text(), good);
    EXPECT_EQ(dlg->AppendFilePageCount(), 4);
}

TEST_F(AppendDialogTest, TheRunChecksTheAppendFileAndTheOutputFolderFirst)
{
    const QString s = MakeTaggedPdf(dir.path(), "s", 1), app = MakeTaggedPdf(dir.path(), "app", 1);
    const QString text = dir.createFile("notes.txt", "hello");
    struct Case {
        QString appendText, folder, message;
    } cases[] = {
        {"", out, "Specifiled file formate is not valid."},
        {text, out, "Specifiled file formate is not valid."},
        {dir.filePath("missing.PDF"), out, "Specified file not exists or invalid filename."},
        {app, "", "Invalid Output Folder Path"},
        {app, dir.filePath("nowhere"), "Please enter Valid folder Name"},
    };
    for (const Case &c : cases) {
        test::ScriptedMsgBox messages;
        auto dlg = ReadyDialog({s}, app);
        dlg->txtAppendFile->setText(c.appendText);
        dlg->txtOutputFolder->setText(c.folder);
        dlg->cmdAppend_Click();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_FALSE(QFile::exists(OutFile("s_1.pdf"))) << c.message.toStdString();
    }
}

TEST_F(AppendDialogTest, TheOutputFolderComesFromTheFolderBrowser)
{
    auto dlg = Dialog({});
    dlg->txtOutputFolder->setText("/typed");
    CommonDialog::SetFolderAnswerer([&](const CommonDialog::FolderRequest &r) {
        EXPECT_EQ(r.title, "Set Folder");
        return std::optional<QString>(out);
    });
    dlg->cmdBrowseFolder_Click();
    EXPECT_EQ(dlg->txtOutputFolder->text(), out);
    CommonDialog::SetFolderAnswerer([](const CommonDialog::FolderRequest &) { return std::optional<QString>(); });
    dlg->cmdBrowseFolder_Click();
    // A cancelled browser returns an empty optional, and the typed text is kept.
    EXPECT_EQ(dlg->txtOutputFolder->text(), out) << "a cancelled browser keeps the text";
}

TEST_F(AppendDialogTest, OptionsAreRememberedOnEveryClose)
{
    Settings &settings = *State().objSettings;
    settings.setIsDefaultPathAppPDf(1);
    settings.setDefaultPathAppPDf("/remembered");
    settings.setIsOpenFolderAppPDf(1);
    {
        auto dlg = Dialog({});
        EXPECT_TRUE(dlg->ChkDefaultPathAppPdf->isChecked());
        EXPECT_EQ(dlg->txtOutputFolder->text(), "/remembered");
        EXPECT_TRUE(dlg->ChkOpenFolderAppPdf->isChecked());
        EXPECT_FALSE(dlg->chkReplacePdfInfoUpdate->isChecked());
        EXPECT_TRUE(dlg->txtAppendFile->text().isEmpty());
    }
    enum class Close { Cancel, CloseBox, Escape };
    struct Case {
        Close how;
        // keepFolder and openFolder are the two check boxes' states at close. folderText is what
        // the folder box holds, and storedFolder is the path expected in the settings file.
        bool keepFolder, openFolder;
        QString folderText, storedFolder;
    } cases[] = {
        {Close::Cancel, true, false, "/next", "/next"},
        {Close::CloseBox, false, true, "/ignored", "/next"},
        {Close::Escape, true, true, "/last", "/last"},
    };
    for (const Case &c : cases) {
        auto dlg = Dialog({});
        dlg->show();
        dlg->ChkDefaultPathAppPdf->setChecked(c.keepFolder);
        dlg->ChkOpenFolderAppPdf->setChecked(c.openFolder);
        dlg->txtOutputFolder->setText(c.folderText);
        if (c.how == Close::Cancel)
            dlg->cmdCancel->click();
        else if (c.how == Close::CloseBox)
            dlg->close();
        else
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
        // Read back from the file, as the next start would.
        Settings stored;
        ASSERT_TRUE(stored.LoadSettings());
        EXPECT_EQ(stored.IsDefaultPathAppPDf(), c.keepFolder ? 1 : 0);
        EXPECT_EQ(stored.DefaultPathAppPDf(), c.storedFolder);
        EXPECT_EQ(stored.IsOpenFolderAppPDf(), c.openFolder ? 1 : 0);
    }
    // A new dialog starts from the folder stored by the last close.
    auto dlg = Dialog({});
    EXPECT_EQ(dlg->txtOutputFolder->text(), "/last");
}

TEST_F(AppendDialogTest, ClosingDuringARunEndsItAfterTheCurrentRow)
{
    QStringList sources;
    for (const char *tag : {"r1", "r2", "r3"})
        sources << MakeTaggedPdf(dir.path(), tag, 1);
    const QString app = MakeTaggedPdf(dir.path(), "app", 1);
    auto dlg = ReadyDialog(sources, app);
    dlg->ChkOpenFolderAppPdf->setChecked(true);
    dlg->show();
    // Runs at the yield before row 1 and queues the close for the yield before row 2.
    QTimer::singleShot(0, dlg.get(), [&] { QTimer::singleShot(0, dlg.get(), [&] { dlg->close(); }); });
    dlg->cmdAppend_Click();

    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->Running());
    EXPECT_EQ(PageMarkers(OutFile("r1_1.pdf")), Markers("r1", {1}) + Markers("app", {1}));
    EXPECT_FALSE(QFile::exists(OutFile("r2_2.pdf")));
    EXPECT_FALSE(QFile::exists(OutFile("r3_3.pdf")));
    // A run ended by closing shows no message and opens no folder, even with open-folder checked.
    // The check box's state is still saved as 1.
    EXPECT_EQ(box.texts(), QStringList{});
    EXPECT_TRUE(shell.requests().empty());
    EXPECT_TRUE(dlg->cmdAppend->isEnabled());
    EXPECT_EQ(State().objSettings->IsOpenFolderAppPDf(), 1);
}

// Sources made to hurt a reader among sound ones: each row's merge runs in a worker, so every row
// ends within the limits, appended whole or listed in the report, and the dialog closes as ever.
TEST_F(AppendDialogTest, SourcesMadeToHurtEndWithinLimitsAppendedOrReported)
{
    // Twenty-five seconds are allowed here, for six rows made to hurt a reader plus one sound row.
    if (test::RanWithinLimits({.seconds = 25}))
        return;
    const QString sound = MakeTaggedPdf(dir.path(), "s", 1);
    const QString app = MakeTaggedPdf(dir.path(), "app", 2);
    const QStringList sources{sound,
                              test::IndirectChainPdf(dir.filePath("chain.pdf"), 60000),
                              test::RepeatedPagePdf(dir.filePath("repeated.pdf"), 1000000),
                              test::DanglingKidsPdf(dir.filePath("dangling.pdf"), 1000000),
                              test::DirectKidsPdf(dir.filePath("direct.pdf"), 1000000),
                              test::DeepFieldChainPdf(dir.filePath("fields.pdf"), 2000),
                              test::RepeatedWidgetPdf(dir.filePath("widget.pdf"), 3000000)};
    // As the search's worker would have counted them, without reading them here.
    auto dlg = ReadyDialog(sources, app, false);
    dlg->cmdAppend_Click();

    EXPECT_EQ(PageMarkers(OutFile("s_1.pdf")), Markers("s", {1}) + Markers("app", {1, 2}));
    const QString report = reports.empty() ? QString() : reports[0];
    for (int row = 2; row <= sources.size(); ++row) {
        const QString source = sources[row - 1];
        const QString output = OutFile(QFileInfo(source).completeBaseName() + QStringLiteral("_%1.pdf").arg(row));
        // A row that was written must hold at least its one source page plus both app pages, 3 in
        // all. A row that was not written must appear in the report, followed by CRLF.
        if (QFile::exists(output))
            EXPECT_GE(test::QpdfPageCount(output), 3) << output.toStdString();
        else
            EXPECT_TRUE(report.contains(source + "\r\n")) << source.toStdString() << "\n" << report.toStdString();
    }
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}
