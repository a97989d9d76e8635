// The combine and append dialogs as a user meets them under a window manager, with real keys and
// clicks: Enter in a text box, the editing keys in the range boxes, and the width they open with.

#include "docops/frmAppendPdfFile.h"
#include "docops/frmSetOrder_ComPdf.h"

#include "app/GridColumns.h"
#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/modGeneral.h"
#include "platform/CommonDialog.h"
#include "platform/DataGrid.h"
#include "support/MainWindowFixture.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace folvane;
using namespace folvane::test;

namespace {

// The two dialogs under test; most cases below loop over both and run the same steps on each.
enum class Kind { Combine, Append };

const char *NameOf(Kind kind) { return kind == Kind::Combine ? "combine" : "append"; }

/// One of the two dialogs, opened over a few documents, with the controls the cases reach for.
struct OpenDialog {
    // Owns the dialog, held by its QDialog base; the three pointers below point into it and are
    // valid only while it lives.
    std::unique_ptr<QDialog> dialog;
    DataGrid *grid = nullptr;
    QLineEdit *range = nullptr;
    // Five boxes for append (file to append, range, manual name, separator, output folder) and
    // three for combine; the Enter test walks all of them.
    std::vector<QLineEdit *> boxes; ///< every text box a user can type into
};

// Builds `documents` records (for example 40 in the width test, to get more rows than the grid
// shows), each with four pages and the same long folder, hands them to the dialog and returns it.
// The caller must still show the dialog and wait for its frame.
OpenDialog Open(Kind kind, int documents = 3)
{
    SetOrderRecords records;
    for (int i = 1; i <= documents; ++i) {
        clsColSetOrderGrid r;
        r.filename = QStringLiteral("document %1.pdf").arg(i);
        r.FileLocation = QStringLiteral("/docs/reports/2023/a folder with a long name");
        r.FileCreDate = QStringLiteral("01/02/2023 10:00 AM");
        r.PageCount = 4;
        records.push_back(r);
    }
    OpenDialog o;
    if (kind == Kind::Combine) {
        auto d = std::make_unique<frmSetOrder_ComPdf>();
        d->colSelectedData = records;
        o.grid = d->vsFilesSetOrder;
        o.range = d->txtRange;
        o.boxes = {d->txtRange, d->txtmanualfilename, d->txtOutputFolder};
        o.dialog = std::move(d);
    } else {
        auto d = std::make_unique<frmAppendPdfFile>();
        d->colSelectedData = records;
        o.grid = d->vsFilesSetOrder;
        o.range = d->txtRange;
        o.boxes = {d->txtAppendFile, d->txtRange, d->txtmanualfilename, d->txtseparator, d->txtOutputFolder};
        frmAppendPdfFile *append = d.get();
        o.dialog = std::move(d);
        // Only the append dialog is shown here, before its manual-name option is set; combine is
        // first shown by the caller.
        o.dialog->show();
        // The manual name boxes are open to typing only with the manual name option.
        append->optmanual->setChecked(true);
        // The handler is called directly after setChecked, so the manual-name boxes are enabled
        // before any case clicks or types into them; the Enter test asserts each box is enabled.
        append->optmanual_Click();
    }
    return o;
}

class DocumentDialogsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Every case sends real keys and clicks, which need a window manager to frame and focus
        // windows.
        ASSERT_TRUE(WindowManagerRunning()) << "run under support/run-with-wm";
        // The dialogs open over the main window, framed by the window manager.
        mainWindow.setGeometry(40, 40, 900, 700);
        ASSERT_TRUE(ShowAndWaitForFrame(mainWindow));
        // Loads which grid columns are shown from the settings, so the dialogs' grids lay out the
        // same columns each run.
        State().ColumnVisible = modGeneral::SplitList(State().objSettings->ColumnVisibility());
        // Both pickers only count that they were asked and give back no choice, so a test can
        // check that no key or click opened one.
        CommonDialog::SetOpenAnswerer([this](const CommonDialog::OpenRequest &) {
            ++pickers;
            return QString();
        });
        CommonDialog::SetFolderAnswerer([this](const CommonDialog::FolderRequest &) {
            ++pickers;
            return std::optional<QString>();
        });
    }
    void TearDown() override
    {
        // The answerers are swapped for ones that capture nothing before the fixture goes, so no
        // later picker request reaches a destroyed `this`.
        CommonDialog::SetOpenAnswerer([](const CommonDialog::OpenRequest &) { return QString(); });
        CommonDialog::SetFolderAnswerer([](const CommonDialog::FolderRequest &) { return std::optional<QString>(); });
        MainWindowFixture::TearDown();
    }

    // Sets the width kept in the shared column list; the width test sets it before opening a
    // dialog and then expects the Location section wider than 550 pixels.
    static void SetColumnWidth(QLatin1StringView key, float twips)
    {
        State().objGridColumns->Item(QString(key))->ColumnWidth = twips;
    }

    /// Clicks into the box; true when the box then has the keyboard focus.
    static bool FocusByClick(QLineEdit &box)
    {
        // Clicks 6 pixels in from the box's right edge, halfway down; a click that lands but
        // leaves the focus elsewhere still gives false.
        return ClickWidget(box, QPoint(box.width() - 6, box.height() / 2)) && box.hasFocus();
    }

    QWidget mainWindow;
    int pickers = 0;
    // Records each message box the dialogs raise instead of showing it, so tests can read its
    // texts.
    ScriptedMsgBox messages;
    ShellRecorder shell;
};

TEST_F(DocumentDialogsTest, EnterInATextBoxPressesNoButton)
{
    for (Kind kind : {Kind::Combine, Kind::Append}) {
        SCOPED_TRACE(NameOf(kind));
        OpenDialog o = Open(kind);
        ASSERT_TRUE(ShowAndWaitForFrame(*o.dialog));
        std::map<QString, int> pressed;
        for (QPushButton *button : o.dialog->findChildren<QPushButton *>())
            QObject::connect(button, &QPushButton::clicked, [&pressed, button] { ++pressed[button->text()]; });
        for (QLineEdit *box : o.boxes) {
            SCOPED_TRACE(box->objectName().toStdString() + " at x " + std::to_string(box->x()));
            ASSERT_TRUE(box->isEnabled());
            ASSERT_TRUE(FocusByClick(*box));
            // Both the main Return key and the keypad Enter are sent to the same box.
            ASSERT_TRUE(PressKeys({"Return", "KP_Enter"}));
            EXPECT_TRUE(o.dialog->isVisible());
            EXPECT_TRUE(box->hasFocus());
        }
        // The streamed message is built only when the check fails, that is when the map has an
        // entry, so begin() is never read on an empty map.
        EXPECT_TRUE(pressed.empty()) << pressed.begin()->first.toStdString();
        EXPECT_EQ(pickers, 0) << "no file or folder picker opened";
        EXPECT_TRUE(messages.calls().empty()) << messages.texts().join(" | ").toStdString();
    }
}

TEST_F(DocumentDialogsTest, EnterOnAFocusedButtonPressesThatButton)
{
    for (Kind kind : {Kind::Combine, Kind::Append}) {
        SCOPED_TRACE(NameOf(kind));
        OpenDialog o = Open(kind);
        ASSERT_TRUE(ShowAndWaitForFrame(*o.dialog));
        // The button is found by its caption with its mnemonic ampersand; more than one match
        // leaves the last.
        QPushButton *cancel = nullptr;
        for (QPushButton *button : o.dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("&Cancel"))
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        // Reached from a text box by the keyboard, as a user would: Tab until the button has the focus.
        ASSERT_TRUE(FocusByClick(*o.range));
        // At most 30 Tabs; if the focus chain never reaches Cancel, the loop ends and the next
        // assert fails instead of hanging.
        for (int i = 0; i < 30 && !cancel->hasFocus(); ++i)
            ASSERT_TRUE(PressKeys({"Tab"}));
        ASSERT_TRUE(cancel->hasFocus());
        ASSERT_TRUE(PressKeys({"Return"}));
        EXPECT_TRUE(WaitUntil([&] { return !o.dialog->isVisible(); })) << "Enter pressed the focused Cancel";
        EXPECT_EQ(o.dialog->result(), QDialog::Rejected);
    }
}

// The filter drops a letter in the combine range box and a comma in the append one; both leave
// "12-34" with the cursor at its end.
TEST_F(DocumentDialogsTest, EditingKeysWorkInTheRangeBoxAndTheFilterStillDropsWhatItMust)
{
    struct Case {
        Kind kind;
        const char *typed;
        const char *kept; ///< what the key filter lets through
    } cases[] = {
        {Kind::Combine, "12a-34", "12-34"},
        {Kind::Append, "12,-34", "12-34"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(NameOf(c.kind));
        OpenDialog o = Open(c.kind);
        ASSERT_TRUE(ShowAndWaitForFrame(*o.dialog));
        QLineEdit &range = *o.range;
        ASSERT_TRUE(FocusByClick(range));
        ASSERT_TRUE(TypeText(c.typed));
        EXPECT_EQ(range.text(), c.kept);

        // Traced from "12-34": Home and Delete give "2-34"; End and BackSpace give "2-3"; two
        // Lefts put the cursor at 1, so Delete removes the dash and leaves "23"; after Up and
        // Down, Right and Delete keep "23" with the cursor at 2 whether the cursor was at 1 or at
        // the end; shift+Home selects all, so Delete empties it.
        struct Step {
            QStringList keys;
            const char *text;
            // The cursor is checked only when it is 0 or more.
            int cursor; ///< -1: wherever the platform's text box puts it
        } steps[] = {
            {{"Home", "Delete"}, "2-34", 0},
            {{"End", "BackSpace"}, "2-3", 3},
            {{"Left", "Left", "Delete"}, "23", 1},
            {{"Up", "Down"}, "23", -1},
            {{"Right", "Delete"}, "23", 2},
            {{"shift+Home", "Delete"}, "", 0},
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(s.keys.join(' ').toStdString());
            ASSERT_TRUE(PressKeys(s.keys));
            EXPECT_EQ(range.text(), s.text);
            if (s.cursor >= 0) {
                EXPECT_EQ(range.cursorPosition(), s.cursor);
            }
        }

        // Tab away and back must keep the box empty, showing the focus change edits nothing.
        ASSERT_TRUE(PressKeys({"Tab"}));
        EXPECT_TRUE(WaitUntil([&] { return !range.hasFocus(); })) << "Tab moves on";
        ASSERT_TRUE(PressKeys({"shift+Tab"}));
        EXPECT_TRUE(WaitUntil([&] { return range.hasFocus(); })) << "Backtab comes back";
        EXPECT_EQ(range.text(), "");
    }
}

/// Every cell's text, row by row, the "Range" column left out.
std::string TextsOutsideRange(const DataGrid &grid)
{
    // Grid rows start at 1, as cellCenter maps grid row r to model row r-1; the last column is
    // left out, being the Range column the tests find at Cols() - 1.
    QStringList rows;
    for (int r = 1; r < grid.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c + 1 < grid.Cols(); ++c)
            cells << grid.TextMatrix(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DocumentDialogsTest, NoKeyAfterAClickOnACheckBoxEditsANameOrAnyTextButARange)
{
    for (Kind kind : {Kind::Combine, Kind::Append}) {
        SCOPED_TRACE(NameOf(kind));
        OpenDialog o = Open(kind);
        ASSERT_TRUE(ShowAndWaitForFrame(*o.dialog));
        DataGrid &grid = *o.grid;
        QTableView &view = *grid.view();
        auto cellCenter = [&](int row, int col) {
            // Grid row r is model row r-1; the cell centre is mapped to screen coordinates because
            // ClickAt clicks there.
            return view.viewport()->mapToGlobal(view.visualRect(view.model()->index(row - 1, col)).center());
        };
        const int selection = ColumnOf(ColumnKey::Selection);
        const int range = grid.Cols() - 1;
        const std::string before = TextsOutsideRange(grid);
        // After a click on the check box cell, the cursor is moved off it both ways before typing,
        // so neither neighbouring name column may take the keys.
        for (const char *move : {"Left", "Right"}) {
            SCOPED_TRACE(move);
            ASSERT_TRUE(ClickAt(cellCenter(1, selection)));
            ASSERT_TRUE(PressKeys({QString::fromLatin1(move)}));
            ASSERT_TRUE(TypeText(QStringLiteral("zz")));
            ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
            EXPECT_EQ(TextsOutsideRange(grid), before);
        }
        // The "Range" cell stays open to typing after a click on it.
        ASSERT_TRUE(ClickAt(cellCenter(2, range)));
        ASSERT_TRUE(TypeText(QStringLiteral("7")));
        ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
        EXPECT_EQ(grid.TextMatrix(2, range), QStringLiteral("7"));
        EXPECT_EQ(TextsOutsideRange(grid), before);
    }
}

TEST_F(DocumentDialogsTest, ACombineWithARangePastItsDocumentsEndStaysOpenWithTheFocusOnThatCell)
{
    TempDir dir;
    frmSetOrder_ComPdf dialog;
    // Three four-page records in a real temporary folder, so the range "1,9" below asks for page 9
    // of a four-page document.
    for (int i = 1; i <= 3; ++i) {
        clsColSetOrderGrid r;
        r.filename = QStringLiteral("document %1.pdf").arg(i);
        r.FileLocation = dir.path();
        r.PageCount = 4;
        dialog.colSelectedData.push_back(r);
    }
    ASSERT_TRUE(ShowAndWaitForFrame(dialog));
    DataGrid &grid = *dialog.vsFilesSetOrder;
    QTableView &view = *grid.view();
    const int range = grid.Cols() - 1;
    auto cellCenter = [&](int row, int col) {
        return view.viewport()->mapToGlobal(view.visualRect(view.model()->index(row - 1, col)).center());
    };
    ASSERT_TRUE(ClickAt(cellCenter(2, range)));
    ASSERT_TRUE(TypeText(QStringLiteral("1,9")));
    ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
    ASSERT_EQ(grid.TextMatrix(2, range), QStringLiteral("1,9"));
    ASSERT_TRUE(FocusByClick(*dialog.txtmanualfilename));
    ASSERT_TRUE(TypeText(QStringLiteral("joined")));
    // The output folder is set directly, so no folder picker is involved.
    dialog.txtOutputFolder->setText(dir.path());

    // OK must reject the range with one message, keep the dialog and the typed name, write no
    // file, and leave the focus on row 2 of the Range column.
    ASSERT_TRUE(ClickWidget(*dialog.cmdOk, dialog.cmdOk->rect().center()));
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("Invalid output range.")}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(WaitUntil([&] { return view.hasFocus(); })) << "the focus is on the grid";
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), range);
    EXPECT_EQ(dialog.txtmanualfilename->text(), QStringLiteral("joined"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("joined.pdf"))));
    // The user mends the cell at fault where the focus left them: typing replaces it.
    ASSERT_TRUE(PressKeys({QStringLiteral("F2"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(TypeText(QStringLiteral("2")));
    ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
    EXPECT_EQ(grid.TextMatrix(2, range), QStringLiteral("2"));
}

TEST_F(DocumentDialogsTest, OpensWideEnoughForEveryShownColumnUpToTheScreen)
{
    struct Case {
        const char *name;
        float locationTwips;
        int documents;
        bool allInSight;
    } cases[] = {
        {"Location widened", 9000, 3, true},
        {"Location widened, more rows than the grid shows", 9000, 40, true},
        {"Location wider than the screen", 30000, 3, false},
    };
    // The available area leaves out the screen's panels, so the frame checks below compare against
    // the space a window can take.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case &c : cases) {
        // The width is set once per case, before both dialogs open with it.
        SetColumnWidth(ColumnKey::Location, c.locationTwips);
        for (Kind kind : {Kind::Combine, Kind::Append}) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(kind));
            OpenDialog o = Open(kind, c.documents);
            ASSERT_TRUE(ShowAndWaitForFrame(*o.dialog));
            const QTableView &view = *o.grid->view();
            const int rangeCol = o.grid->Cols() - 1;
            const QHeaderView &header = *view.horizontalHeader();
            // Makes sure the widening took effect before any width is measured.
            ASSERT_GT(header.sectionSize(ColumnOf(ColumnKey::Location)), 550);
            const QRect frame = o.dialog->windowHandle()->frameGeometry();
            EXPECT_LE(frame.width(), screen.width());
            EXPECT_GE(frame.left(), screen.left());
            EXPECT_LE(frame.right(), screen.right());
            if (c.allInSight) {
                EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "no column behind a scroll bar";
                // Expects a vertical scroll bar only with more than 10 documents: false for the
                // 3-document cases, true for the 40-document one.
                EXPECT_EQ(view.verticalScrollBar()->isVisible(), c.documents > 10);
                EXPECT_LE(header.sectionViewportPosition(rangeCol) + header.sectionSize(rangeCol),
                          view.viewport()->width());
                // One pixel of slack under the caption's size hint is allowed.
                EXPECT_GE(header.sectionSize(rangeCol), header.sectionSizeHint(rangeCol) - 1)
                    << "the \"Range\" caption fits";
            } else {
                // When the Location column alone is wider than the screen, the frame must come
                // within 2 pixels of the screen's width without passing its edges.
                EXPECT_GE(frame.width(), screen.width() - 2) << "as wide as the screen allows";
            }
        }
    }
}

}  // namespace
