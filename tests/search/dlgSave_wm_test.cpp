// The export dialog as a user meets it under a window manager: the folder it opens on in sight, and
// its controls where they were whatever file type is chosen, so a click lands where it was aimed.

#include "search/dlgSave.h"

#include "app/ProgramState.h"
#include "app/Settings.h"
#include "platform/FolderTree.h"
#include "support/MainWindowFixture.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace folvane;
using namespace folvane::test;

namespace {

class ExportDialogOnDesktop : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(WindowManagerRunning()) << "run under support/run-with-wm";
    }
    /// Whether the tree shows its current folder's row, whole, inside its viewport.
    static bool CurrentInSight(const FolderTree &tree)
    {
        const QRect row = tree.visualRect(tree.currentIndex());
        const QRect viewport = tree.viewport()->rect();
        return tree.currentIndex().isValid() && viewport.top() <= row.top() && row.bottom() <= viewport.bottom()
               && row.left() >= viewport.left() && row.left() < viewport.right();
    }
};

TEST_F(ExportDialogOnDesktop, OpensWithTheRememberedFolderInSight)
{
    TempDir docs;
    const QString deep = docs.createFolder(QStringLiteral("zz clients/2025/quarter four/reports"));
    State().objSettings->setExportLocation(deep);
    // The tree lists folders in the background: the listing may come in after the dialog is shown,
    // or before, while the program is still busy.
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "listed before the dialog is shown" : "listed after");
        dlgSave d;
        FolderTree &tree = *d.ftvFolder;
        auto *model = static_cast<QFileSystemModel *>(tree.model());
        ASSERT_EQ(model->filePath(tree.currentIndex()), deep);
        if (listedFirst) {
            ASSERT_TRUE(WaitUntil([&] { return model->rowCount(model->index(QStringLiteral("/"))) > 5; }));
            ASSERT_TRUE(WaitUntil([&] { return model->rowCount(model->index(QDir::tempPath())) > 0; }));
            ASSERT_TRUE(RoundTrip());
        }
        ASSERT_TRUE(ShowAndWaitForFrame(d));
        EXPECT_TRUE(WaitUntil([&] { return CurrentInSight(tree); }))
            << "row " << tree.visualRect(tree.currentIndex()).y() << " of " << tree.viewport()->height();
        // Whatever the model still sorts or adds keeps it there.
        ASSERT_TRUE(RoundTrip());
        EXPECT_TRUE(CurrentInSight(tree));
        EXPECT_GT(tree.verticalScrollBar()->value(), 0) << "\"/\" holds more than the tree shows";
    }
}

TEST_F(ExportDialogOnDesktop, ChoosingAFileTypeMovesNoControlAndAClickOnTheNameBoxLandsThere)
{
    TempDir docs;
    State().objSettings->setExportLocation(docs.path());
    dlgSave d;
    ASSERT_TRUE(ShowAndWaitForFrame(d));
    const QString folder = d.ftvFolder->SelectedPath();
    const QRect name = d.txtFileName->geometry(), tree = d.ftvFolder->geometry(), type = d.cboFileType->geometry();
    // Excel (no separator) to Text (a separator), back to Excel, to CSV (none) and to Word (one), each
    // chosen with the keyboard in the open list, as a user does.
    for (const char *key : {"Up", "Down", "Down", "Down"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(ClickWidget(*d.cboFileType, d.cboFileType->rect().center()));
        ASSERT_TRUE(PressKeys({QString::fromLatin1(key), QStringLiteral("Return")}));
        ASSERT_TRUE(RoundTrip());
        EXPECT_EQ(d.txtFileName->geometry(), name);
        EXPECT_EQ(d.ftvFolder->geometry(), tree);
        EXPECT_EQ(d.cboFileType->geometry(), type);
        // The click aimed at the name box where it stood before.
        ASSERT_TRUE(ClickWidget(*d.txtFileName, QPoint(8, name.height() / 2)));
        EXPECT_TRUE(d.txtFileName->hasFocus());
        EXPECT_EQ(d.ftvFolder->SelectedPath(), folder);
    }
    EXPECT_EQ(d.cboFileType->currentIndex(), 3);
    EXPECT_FALSE(d.txtColSaperator->isHidden());
}

}  // namespace
