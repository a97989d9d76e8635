// Where the program finds the files that ship with it: beside itself, as in the build tree, else
// in the helper folder of an installation.

#include "platform/ProgramFiles.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace folvane;
using namespace folvane::test;

TEST(ProgramFiles, BesideTheProgramFirstThenTheInstallationsHelperFolder)
{
    TempDir tree;
    const QString bin = tree.createFolder(QStringLiteral("prefix/bin"));
    const QString installed = tree.createFile(QStringLiteral("prefix/libexec/folvane/folvane-render"));
    tree.createFile(QStringLiteral("prefix/libexec/folvane/Styles/Vista.styles"));
    tree.createFile(QStringLiteral("build/folvane-render"));
    const QString build = tree.filePath(QStringLiteral("build"));

    struct Case {
        QString folder, relative, expected;
    } cases[] = {
        {bin, QStringLiteral("folvane-render"), installed},
        {bin, QStringLiteral("Styles/Vista.styles"), tree.filePath(QStringLiteral("prefix/libexec/folvane/Styles/Vista.styles"))},
        {build, QStringLiteral("folvane-render"), build + QStringLiteral("/folvane-render")},
        // In neither place: the path beside the program, which a reason names.
        {build, QStringLiteral("Styles/Vista.styles"), build + QStringLiteral("/Styles/Vista.styles")},
        {bin, QStringLiteral("help.chm"), bin + QStringLiteral("/help.chm")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.folder + " " + c.relative).toStdString());
        EXPECT_EQ(ProgramFilePathIn(c.folder, c.relative), c.expected);
    }
}
