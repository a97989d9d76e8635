/*
 * Tests the error-report dialog. AddError appends framed text blocks to ReportText. cmdSave_Click
 * asks a save-file box for a path and writes the report as RTF that must read back as the same
 * text. A failed save shows a message, logs a line and leaves the dialog open, and cmdCancel_Click
 * hides the dialog. ScriptedSaveBox answers the save box for its lifetime, and test support
 * helpers capture message boxes and the error log; one test drives the real Qt file dialog from a
 * timer, and a last one checks how pipe-separated filter strings become Qt name filters.
 */
#include "app/frmErrorReportDialog.h"

#include "platform/CommonDialog.h"
#include "support/RtfReader.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

using namespace folvane;

namespace {

// Rule lines of 51 characters: the report puts each header between two kEquals lines and each
// sub-header between two kHyphens lines.
const QString kEquals(51, QLatin1Char('='));
const QString kHyphens(51, QLatin1Char('-'));

/// Answers the save-file box from a queue ("" = Cancel) and records every request.
struct ScriptedSaveBox {
    // Consumed front first, one per save request; once it is empty every further request gets an
    // empty string, which the dialog treats as Cancel.
    std::deque<QString> answers;
    // Every request in arrival order, so a test can check the title, filter, filter index and
    // overwrite flag the dialog passed.
    std::vector<CommonDialog::SaveRequest> requests;
    ScriptedSaveBox()
    {
        // The lambda captures this, so the object must outlive every save made while it is
        // installed; the destructor replaces it before that stops being true.
        CommonDialog::SetSaveAnswerer([this](const CommonDialog::SaveRequest &r) {
            requests.push_back(r);
            if (answers.empty())
                return QString();
            QString a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~ScriptedSaveBox()
    {
        // Leaves an answerer that always cancels rather than one holding a dangling this, and
        // rather than an empty one, which opens the real file dialog as the test that passes {}
        // shows.
        CommonDialog::SetSaveAnswerer([](const CommonDialog::SaveRequest &) { return QString(); });
    }
};

// The two sentinel texts make a missing file or a file that is not RTF fail the comparison with a
// readable value instead of an empty string.
QString readRtf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return test::ReadRtfText(f.readAll()).value_or(QStringLiteral("<not RTF>"));
}

// Each test gets a new dialog and a cleared error log, so the log checks see only that test's
// lines.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearErrorLog(); }
    frmErrorReportDialog dlg;
};

TEST_F(ErrorReportTest, ControlsAndCaptions)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Reporting Errors"));
    EXPECT_EQ(dlg.cmdSave->text(), QStringLiteral("&Save"));
    EXPECT_EQ(dlg.cmdCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dlg.ReportText().isEmpty());
}

TEST_F(ErrorReportTest, ReportTextByteForByte)
{
    dlg.AddError(QStringLiteral("Folvane Error"), QStringLiteral("Following file(s) couldn't combined"),
                 QStringLiteral("/docs/a.pdf\r\n/docs/b.pdf\r\n"));
    // The description already ends with CRLF and the block adds two more, so b.pdf is followed by
    // three CRLFs before the next block could start.
    const QString first = kEquals + "\r\nFolvane Error\r\n" + kEquals + "\r\n" + kHyphens +
                          "\r\nFollowing file(s) couldn't combined\r\n" + kHyphens +
                          "\r\n\r\n/docs/a.pdf\r\n/docs/b.pdf\r\n\r\n\r\n";
    EXPECT_EQ(dlg.ReportText().toStdString(), first.toStdString());

    dlg.AddError(QStringLiteral("H2"), QStringLiteral("S2"), QStringLiteral("D2"));
    // D2 has no trailing CRLF, so this block ends with only two; AddError puts no separator
    // between blocks.
    const QString second = kEquals + "\r\nH2\r\n" + kEquals + "\r\n" + kHyphens + "\r\nS2\r\n" + kHyphens +
                           "\r\n\r\nD2\r\n\r\n";
    EXPECT_EQ(dlg.ReportText().toStdString(), (first + second).toStdString())
        << "the second block starts right after the first";
    // Building a report must not write to the error log.
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(ErrorReportTest, TheReportIsKeptAndSavedAsBuilt)
{
    // Characters a text box makes its own: each must reach the report and its file unchanged.
    const QString descriptions[] = {
        QStringLiteral("/docs/a\u00a0b.pdf\r\n"),              // no-break space
        QStringLiteral("/docs/a\u2028b.pdf\r\n"),              // line separator
        QStringLiteral("/docs/a\u2029b.pdf\r\n"),              // paragraph separator
        QStringLiteral("/docs/a\nb.pdf\r\n/docs/c\rd.pdf\r\n"), // a lone LF or CR inside a name
        QStringLiteral("/docs/\ttab  two spaces .pdf\r\n"),
    };
    test::TempDir dir;
    for (const QString &d : descriptions) {
        SCOPED_TRACE(d.toStdString());
        frmErrorReportDialog report;
        report.AddError(QStringLiteral("Folvane Error"), QStringLiteral("Following file(s) couldn't combined"), d);
        // The expected text holds d verbatim, so any change a text box makes to these characters
        // must not reach ReportText.
        const QString built = kEquals + "\r\nFolvane Error\r\n" + kEquals + "\r\n" + kHyphens +
                              "\r\nFollowing file(s) couldn't combined\r\n" + kHyphens + "\r\n\r\n" + d + "\r\n\r\n";
        EXPECT_EQ(report.ReportText(), built);
        // The on-screen box is only required to show the path, since its own rendering may change
        // the special characters.
        EXPECT_TRUE(report.RtxtError->toPlainText().contains(QStringLiteral("/docs/"))) << "the box shows it";
        // A new box each pass; its destructor puts back the cancelling answerer before the next
        // dialog is built.
        ScriptedSaveBox box;
        const QString path = dir.filePath(QStringLiteral("report.rtf"));
        box.answers.push_back(path);
        report.cmdSave_Click();
        // Same path every pass, so each save replaces the previous pass's file, and the scripted
        // answer returns without any overwrite prompt.
        EXPECT_EQ(readRtf(path), built);
    }
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(ErrorReportTest, SaveWritesRtfThatReadsBackAsTheReport)
{
    test::TempDir dir;
    // Braces, a backslash, non-Latin text and a character outside the Basic Multilingual Plane,
    // all of which RTF must escape to read back unchanged.
    dlg.AddError(QStringLiteral("Folvane Error"), QStringLiteral("Following file(s) couldn't combined"),
                 QStringLiteral("/home/j\u00fcrgen/{x}\\a.pdf\r\n/\u6587\u66f8/\U0001F4C4.pdf\r\n"));
    struct Case {
        const char *name;
        QString file;
    } cases[] = {
        {"non-ASCII folder and name", QStringLiteral("B\u00e9richt \u65e5\u672c/report \u00e9.rtf")},
        {"name without extension", QStringLiteral("plain/report")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        // The folder is made beforehand, because a save into a missing folder fails, as a later
        // test shows.
        dir.createFolder(QFileInfo(c.file).path());
        ScriptedSaveBox box;
        box.answers.push_back(path);
        // The same dialog is saved for each case; saving does not change ReportText, so every file
        // must match it.
        dlg.cmdSave_Click();
        ASSERT_EQ(box.requests.size(), 1u);
        EXPECT_EQ(box.requests[0].title, QStringLiteral("Save File"));
        EXPECT_EQ(box.requests[0].filter, QStringLiteral("Rich Text Files (*.rtf)|*.rtf"));
        EXPECT_EQ(box.requests[0].filterIndex, 1);
        EXPECT_TRUE(box.requests[0].confirmOverwrite);
        EXPECT_EQ(readRtf(path).toStdString(), dlg.ReportText().toStdString());
    }
    // The file goes exactly where the box answered, with no .rtf appended to a name that lacks it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("plain/report.rtf"))) << "no extension is added";
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(ErrorReportTest, CancelSavesNothingAndSaveWorksAgain)
{
    test::TempDir dir;
    dlg.AddError(QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("D"));
    const QString report = dlg.ReportText();
    ScriptedSaveBox box;
    // The first answer is empty, meaning Cancel, and the second is a real path, so one dialog sees
    // both outcomes in turn.
    box.answers = {QString(), dir.filePath("again.rtf")};
    test::ScriptedMsgBox messages;
    dlg.cmdSave_Click();
    // A cancel writes nothing and leaves the report as it was for the next attempt.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(dlg.ReportText(), report);
    dlg.cmdSave_Click();
    EXPECT_EQ(readRtf(dir.filePath("again.rtf")), report);
    EXPECT_EQ(box.requests.size(), 2u);
    EXPECT_EQ(messages.texts(), QStringList{}) << "neither a cancel nor a save that worked shows a box";
}

TEST_F(ErrorReportTest, FailedSaveIsShownAndLoggedAndLeavesTheDialogOpen)
{
    test::TempDir dir;
    // Shown first so that isVisible can prove the failure did not close it.
    dlg.show();
    dlg.AddError(QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("D"));
    ScriptedSaveBox box;
    // The folder does not exist, so the file cannot be opened for writing.
    box.answers.push_back(dir.filePath("no such folder/r.rtf"));
    test::ScriptedMsgBox messages;
    dlg.cmdSave_Click();
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_TRUE(messages.calls()[0].text.startsWith("Unable to save the report!\r\n\r\n")) << messages.calls()[0].text.toStdString();
    EXPECT_TRUE(messages.calls()[0].text.contains("no such folder")) << messages.calls()[0].text.toStdString();
    EXPECT_EQ(messages.calls()[0].icon, MsgIcon::Exclamation);
    const QStringList log = test::ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    // The log line has a fixed shape: error number, description in parentheses, procedure, line
    // number, form and time.
    EXPECT_TRUE(log[0].startsWith("Error 75 (")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(" in procedure cmdSave_Click at Line No. ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(" of Form frmErrorReportDialog at time- ")) << log[0].toStdString();
    EXPECT_TRUE(dlg.isVisible());
    // A failed open leaves no empty or partial file behind.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no partial file";
}

TEST_F(ErrorReportTest, ASaveThatFillsTheDiskIsShownAndKeepsTheOldReport)
{
    if (test::RanOnSmallDisk(64 * 1024))
        return;
    const QString disk = test::SmallDisk();
    const QString path = disk + "/report.rtf";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 22 is the length of the literal, so the old report is known to be complete before the
        // save is tried.
        ASSERT_EQ(old.write("{\\rtf1 the old report}"), 22);
    }
    const QByteArray oldBytes = test::FileBytes(path);
    // About 180 KB of report for a 64 KB disk.
    QString failed;
    for (int i = 0; i < 3000; ++i)
        failed += QStringLiteral("/home/user/Documents/scans/2024/folder %1/document.pdf\r\n").arg(i);
    dlg.AddError(QStringLiteral("Folvane Error"), QStringLiteral("Following file(s) couldn't combined"), failed);
    ScriptedSaveBox box;
    box.answers.push_back(path);
    test::ScriptedMsgBox messages;
    dlg.cmdSave_Click();

    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("report.rtf")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("No space left on device")) << messages.texts()[0].toStdString();
    const QStringList log = test::ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("No space left on device")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(" in procedure cmdSave_Click at Line No. ")) << log[0].toStdString();
    // Old bytes unchanged and no other name in the folder: a save that runs out of space leaves
    // neither a truncated report nor a leftover partial file.
    EXPECT_EQ(test::FileBytes(path), oldBytes);
    EXPECT_EQ(test::FolderEntries(disk), QStringList{"report.rtf"});
}

// Through the real save-file box, as a user types names into it.
TEST_F(ErrorReportTest, TheSaveBoxRefusesAFolderThatDoesNotExist)
{
    test::TempDir dir;
    dlg.AddError(QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("/docs/a.pdf\r\n"));
    CommonDialog::SetSaveAnswerer({});
    test::ScriptedMsgBox messages;
    const QString missing = dir.filePath(QStringLiteral("no such folder/report.rtf"));
    const QString below = dir.createFile(QStringLiteral("plain")) + QStringLiteral("/report.rtf");
    const QString good = dir.filePath(QStringLiteral("report.rtf"));
    struct Step {
        QString typed;
        bool staysOpen;
    };
    // A path in a missing folder, a path below a regular file, and then a valid path; only the
    // last should close the box.
    const std::vector<Step> steps = {{missing, true}, {below, true}, {good, false}};
    std::vector<bool> stayedOpen;
    QStringList shownTitles;
    std::function<void()> drive = [&] {
        // Retries every 10 ms until the modal dialog is up, because the first tick may come before
        // exec has shown it.
        auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, drive);
            return;
        }
        shownTitles << box->windowTitle();
        auto *name = box->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        for (const Step &step : steps) {
            if (!name || !box->isVisible())
                break;
            name->setText(step.typed);
            QTest::keyClick(name, Qt::Key_Return);
            // Records, after each Return, whether the box refused the name and stayed open.
            stayedOpen.push_back(box->isVisible());
        }
        if (box->isVisible())
            box->reject(); // never leave a box behind that would hang the suite
    };
    QTimer::singleShot(0, drive);
    dlg.cmdSave_Click();
    // Restored by hand here, since no ScriptedSaveBox owns the answerer in this test.
    CommonDialog::SetSaveAnswerer([](const CommonDialog::SaveRequest &) { return QString(); });

    EXPECT_EQ(shownTitles, QStringList{"Save File"});
    EXPECT_EQ(stayedOpen, (std::vector<bool>{true, true, false}));
    // One warning per refused name: the missing folder and the folder that is really a file.
    ASSERT_EQ(messages.calls().size(), 2u);
    // The warning starts with the absolute folder path the user typed, followed by CRLF.
    EXPECT_TRUE(messages.calls()[0].text.startsWith(QFileInfo(missing).absolutePath() + "\r\n"))
        << messages.calls()[0].text.toStdString();
    EXPECT_EQ(messages.calls()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(readRtf(good), dlg.ReportText()) << "the report went where the box allowed";
    // Nothing was made for the refused names: only the file created for the test and the saved
    // report.
    EXPECT_EQ(test::FolderEntries(dir.path()), (QStringList{"plain", "report.rtf"}));
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(ErrorReportTest, CancelClosesWithoutSaving)
{
    ScriptedSaveBox box;
    dlg.show();
    dlg.cmdCancel_Click();
    EXPECT_FALSE(dlg.isVisible());
    // Cancel only hides the dialog; it never opens a save box.
    EXPECT_TRUE(box.requests.empty());
}

// Filters come as description|pattern pairs. Each becomes "description (patterns)", with
// semicolons turned into spaces, and pairs are joined by ";;"; a description that already ends
// with its pattern in parentheses is not given it twice.
TEST(CommonDialogTest, FilterBecomesQtNameFilters)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {"Rich Text Files (*.rtf)|*.rtf", "Rich Text Files (*.rtf)"},
        {"Text|*.txt|All|*.txt;*.csv", "Text (*.txt);;All (*.txt *.csv)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommonDialog::ToQtFilters(c.in), c.out);
}

}  // namespace
