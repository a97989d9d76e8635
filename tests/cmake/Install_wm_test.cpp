// The installation as a desktop meets it: `cmake --install` into a prefix of the test's own, the
// files where the desktop and the program look for them, and the installed program started from
// there with a PDF, as "Open with" starts it, finding its skin and showing its icon.

#include "app/Settings.h"
#include "support/PdfFixtures.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

using namespace folvane;
using namespace folvane::test;

namespace {

/// Runs the command to its end; its standard output, or nothing when it failed.
std::optional<QString> RunTool(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ":\n"
                      << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

/// Where the window is on the screen, as the X server reports it; empty when there is no such window.
QRect Geometry(const QString &window)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    p.waitForFinished(5000);
    const QString info = QString::fromLatin1(p.readAllStandardOutput());
    auto field = [&](const char *name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(info);
        return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
    };
    const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y"), w = field("Width"),
               h = field("Height");
    if (!x || !y || !w || !h)
        return {};
    return QRect(*x, *y, *w, *h);
}

/// The id of the program's main window, titled `title`, once it is on the screen: the busy box of
/// its first search has the same title and goes again.
QString MainWindowNamed(const QString &title)
{
    QString id;
    WaitUntil(
        [&] {
            QProcess p;
            p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
            p.waitForFinished(5000);
            for (const QString &window : QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (Geometry(window).width() >= 600)
                    id = window;
            return !id.isEmpty();
        },
        30000);
    return id;
}

QString Property(const QString &window, const char *name)
{
    return RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QString::fromLatin1(name)}).value_or(QString());
}

}  // namespace

TEST(Installation, InstallsWhereTheDesktopLooksAndTheInstalledProgramRunsFromThere)
{
    ASSERT_TRUE(WindowManagerRunning()) << "run under support/run-with-wm";
    TempDir prefix;
    ASSERT_TRUE(RunTool(QStringLiteral(FOLVANE_CMAKE),
                    {QStringLiteral("--install"), QStringLiteral(FOLVANE_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()}));

    const QString helpers = prefix.filePath(QStringLiteral("libexec/folvane"));
    for (const QString &program : {prefix.filePath(QStringLiteral("bin/folvane")), helpers + QStringLiteral("/folvane-render"),
                                   helpers + QStringLiteral("/folvane-worker")}) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_TRUE(QFileInfo(program).isExecutable());
    }
    EXPECT_EQ(FileBytes(helpers + QStringLiteral("/Styles/Vista.styles")),
              FileBytes(QStringLiteral(FOLVANE_SOURCE_DIR "/resources/Styles/Vista.styles")));
    // Only the program itself on the command path.
    EXPECT_EQ(QDir(prefix.filePath(QStringLiteral("bin"))).entryList(QDir::Files), QStringList({"folvane"}));

    const QString entry = prefix.filePath(QStringLiteral("share/applications/folvane.desktop"));
    EXPECT_TRUE(RunTool(QStringLiteral("desktop-file-validate"), {entry}));
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(desktop.value(QStringLiteral("Exec")).toString(), "folvane %F");
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")).toString(), "folvane");
    EXPECT_TRUE(desktop.value(QStringLiteral("MimeType")).toString().split(';').contains("application/pdf"))
        << desktop.value(QStringLiteral("MimeType")).toString().toStdString();
    for (const int side : {16, 32, 48, 256}) {
        SCOPED_TRACE(side);
        const QImage icon(prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/folvane.png").arg(side)));
        EXPECT_EQ(icon.size(), QSize(side, side));
    }

    // Started from the prefix with a document, in a home of its own, as the desktop starts it.
    TempDir home, docs;
    MakeTaggedPdf(docs.path(), QStringLiteral("report"), 2);
    {
        // A run before this one, so that no first-run box comes before the main window.
        const StorageAt at(home.filePath(QStringLiteral("data/Quorrel Technologies/Folvane 1.1")));
        Settings earlier;
        earlier.LoadDefaultSettings();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), prefix.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
    env.remove(QStringLiteral("FOLVANE_RENDER_HELPER"));
    env.remove(QStringLiteral("FOLVANE_WORKER"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(prefix.filePath(QStringLiteral("bin/folvane")), {docs.filePath(QStringLiteral("report.pdf"))});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = MainWindowNamed(QStringLiteral("Folvane 1.1"));
    ASSERT_FALSE(window.isEmpty()) << "no main window: " << program.readAllStandardError().toStdString();

    // The window's icon is the installed one, at its sizes.
    const QString icon = Property(window, "_NET_WM_ICON");
    for (const char *size : {"(32 x 32)", "(48 x 48)", "(64 x 64)"})
        EXPECT_TRUE(icon.contains(QLatin1String(size))) << size << " in " << icon.left(200).toStdString();

    // The skin was found beside the helper: the status bar has its colour, which no theme gives.
    const QRect rect = Geometry(window);
    bool skinned = WaitUntil([&] {
        const QImage shown =
            QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.bottom() - 8, rect.width(), 6).toImage();
        int painted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                painted += shown.pixel(x, y) == qRgb(0xf4, 0xf6, 0xf9);
        return painted > shown.width();
    });
    EXPECT_TRUE(skinned) << "the status bar shows the skin's colour";

    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                QStringLiteral("key"), QStringLiteral("alt+F4")}));
    EXPECT_TRUE(program.waitForFinished(30000)) << "the program ends when its window is closed";
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_EQ(program.exitCode(), 0);
    // It ran from the prefix: the settings it made are in the home it was given. Its worker, found in
    // the helper folder, counted the document: no count failed.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/Quorrel Technologies/Folvane 1.1/Settings/settings.ini"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/Quorrel Technologies/Folvane 1.1/Errors.Log"))))
        << FileBytes(home.filePath(QStringLiteral("data/Quorrel Technologies/Folvane 1.1/Errors.Log"))).toStdString();
}
