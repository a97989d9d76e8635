#include "platform/FolderTree.h"

#include "support/TestEnv.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace folvane;

namespace {

TEST(FolderTree, TakingTheFocusSelectsNoFolder)
{
    FolderTree tree;
    int selected = 0;
    int highlightedElsewhere = 0; // raised while another row than the chosen one was highlighted
    QObject::connect(&tree, &FolderTree::FolderSelected, [&] {
        ++selected;
        if (tree.selectionModel()->selectedRows() != QModelIndexList{tree.currentIndex()})
            ++highlightedElsewhere;
    });
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    tree.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(tree.SelectedPath().isEmpty());

    // A folder chosen afterwards is reported once, by keyboard as well.
    test::TempDir dir;
    tree.setSelectedPath(dir.path());
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(tree.SelectedPath(), dir.path());
    QTest::keyClick(&tree, Qt::Key_Up);
    // Raised once the view has handled the key, and once for two keys pressed before that.
    EXPECT_NE(tree.SelectedPath(), dir.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected == 2; }));
    QTest::keyClick(&tree, Qt::Key_Up);
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(highlightedElsewhere, 0);
}

}  // namespace
