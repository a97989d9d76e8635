// The message box as a user meets it under a window manager (run by run-with-wm): real boxes over a
// window, read back from the screen and the X server, answered with real clicks and keys.

#include "platform/MsgBox.h"

#include "support/RealInput.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace folvane;
using namespace folvane::test;

namespace {
/// A property of the window as the window manager left it, as xprop prints it.
QString WindowProperty(const QWidget &window, const char *name)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

/// The window's upper-left corner on the screen, as the X server reports it.
QPoint CornerOnScreen(const QWidget &window)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    p.waitForFinished(5000);
    const QString info = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt()) : QPoint(-1, -1);
}

/// The frame's widths the window manager reports for the window: left, right, top, bottom; empty
/// while it has not framed it.
QList<int> FrameExtents(const QWidget &window)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                                          .match(WindowProperty(window, "_NET_FRAME_EXTENTS"));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

/// The window manager's title bar above the window, on the screen.
QRect TitleBarOnScreen(const QWidget &window)
{
    const QList<int> e = FrameExtents(window);
    if (e.size() != 4 || e[2] == 0)
        return {};
    const QPoint corner = CornerOnScreen(window);
    return QRect(corner.x() - e[0], corner.y() - e[2], window.width() + e[0] + e[1], e[2]);
}

/// The title's ink as the screen shows it: the pixels of the window manager's title bar that differ
/// from the bar's background in their row, cut to their bounding box. The window's icon at the left
/// and the bar's right end, where window managers put their buttons, are left out: a caption that
/// reaches into them would be cut under a window manager with more buttons than this one.
QImage TitleInk(QWidget &box)
{
    const QRect bar = TitleBarOnScreen(box);
    if (bar.isEmpty())
        return {};
    const QImage shown = box.screen()->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height()).toImage();
    const int left = shown.height() + 4;
    const int right = shown.width() - 4 * shown.height();
    auto differs = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
    };
    QRect ink;
    for (int y = 2; y < shown.height() - 2; ++y) {
        const QRgb background = shown.pixel(right, y);
        for (int x = left; x < right; ++x)
            if (differs(shown.pixel(x, y), background))
                ink |= QRect(x, y, 1, 1);
    }
    return ink.isEmpty() ? QImage() : shown.copy(ink);
}

class MessageBoxOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowManagerRunning()) << "run under support/run-with-wm";
        SetMsgBoxAnswerer({}); // the real box
        owner.setWindowTitle(QStringLiteral("owner"));
        owner.setGeometry(100, 100, 800, 600);
        ASSERT_TRUE(ShowAndWaitForFrame(owner));
    }
    void TearDown() override { SetMsgBoxAnswerer([](const MsgBoxCall &) { return MsgResult::OK; }); }

    /// Shows a real box over the owner and calls `whileShown` once the box is on the screen with the
    /// keyboard; `whileShown` ends it as a user would. A box still open after 30 s is closed, so that
    /// a fault fails the test instead of hanging it.
    /// With titleDrawn false, the box's title need not be on the screen yet (the keys reach the box
    /// whether or not it has painted).
    MsgResult ShowBox(const QString &text, MsgButtons buttons, const std::function<void(QWidget &box)> &whileShown,
                      bool titleDrawn = true)
    {
        bool seen = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed() || !box->isActiveWindow())
                return;
            look.stop();
            // Managed by the window manager: before that, it may still take the box off the screen to
            // reparent it.
            // A suite running beside it may keep the X server and openbox busy for seconds.
            constexpr int BusyDesktopMs = 20000;
            seen = WaitUntil([&] { return !WindowProperty(*box, "_NET_FRAME_EXTENTS").contains(QLatin1String("not found")); },
                             BusyDesktopMs);
            // Painted: the title's ink is on the screen.
            seen = seen && (!titleDrawn || WaitUntil([&] { return !TitleInk(*box).isNull(); }, BusyDesktopMs));
            whileShown(*box);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the box was still open";
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        look.start();
        guard.start(30000);
        const MsgResult result = MsgBox(text, buttons, MsgIcon::Information, QString(), &owner);
        EXPECT_TRUE(seen) << "the box never had the keyboard, or was never managed";
        return result;
    }

    QWidget owner;
};

TEST_F(MessageBoxOnDesktop, TheWindowManagerFramesAShortMessageAndShowsItsWholeTitle)
{
    QImage shortInk;
    QList<int> extents;
    QString actions;
    EXPECT_EQ(ShowBox(QStringLiteral("Help file not found."), MsgButtons::OK,
                      [&](QWidget &box) {
                          shortInk = TitleInk(box);
                          extents = FrameExtents(box);
                          actions = WindowProperty(box, "_NET_WM_ALLOWED_ACTIONS");
                          ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
                      }),
              MsgResult::OK);
    // Framed and managed as every other window: a title bar of the window manager's, which moves and
    // closes it.
    ASSERT_EQ(extents.size(), 4);
    EXPECT_GT(extents[2], 10) << "a title bar of the window manager's";
    EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"))) << actions.toStdString();
    EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE"))) << actions.toStdString();

    // The same title on a box far wider than it needs shows it whole: the short box shows the same ink.
    QImage wideInk;
    EXPECT_EQ(ShowBox(QStringLiteral("The list could not be written to the folder you chose, since it holds no "
                                     "room for another file."),
                      MsgButtons::OKCancel,
                      [&](QWidget &box) {
                          wideInk = TitleInk(box);
                          ASSERT_TRUE(PressKeys({QStringLiteral("Escape")}));
                      }),
              MsgResult::Cancel);
    ASSERT_FALSE(wideInk.isNull());
    ASSERT_FALSE(shortInk.isNull());
    EXPECT_EQ(shortInk.size(), wideInk.size());
    EXPECT_TRUE(shortInk == wideInk) << "the short box's title differs from the whole title";
}

TEST_F(MessageBoxOnDesktop, TheWindowManagersCloseAnswersAsEscapeDoes)
{
    const struct {
        const char *what;
        MsgButtons buttons;
        MsgResult answer;
    } cases[] = {
        {"OK box", MsgButtons::OK, MsgResult::OK},
        {"Yes/No box", MsgButtons::YesNo, MsgResult::No},
        {"Yes/No/Cancel box", MsgButtons::YesNoCancel, MsgResult::Cancel},
        {"OK/Cancel box", MsgButtons::OKCancel, MsgResult::Cancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShowBox(QStringLiteral("Replace the file?"), c.buttons,
                          [&](QWidget &) { ASSERT_TRUE(PressKeys({QStringLiteral("alt+F4")})); }, false),
                  c.answer);
    }
}

TEST_F(MessageBoxOnDesktop, DraggingTheWindowManagersTitleBarMovesTheBox)
{
    QPoint before, after;
    ShowBox(QStringLiteral("Help file not found."), MsgButtons::OK, [&](QWidget &box) {
        before = CornerOnScreen(box);
        const QRect bar = TitleBarOnScreen(box);
        ASSERT_FALSE(bar.isEmpty());
        const QPoint grip(bar.center());
        auto to = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        ASSERT_TRUE(Xdotool(to(grip)));
        ASSERT_TRUE(Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(RoundTrip());
        for (const QPoint step : {QPoint(40, 30), QPoint(80, 60), QPoint(120, 90)}) {
            ASSERT_TRUE(Xdotool(to(grip + step)));
            ASSERT_TRUE(RoundTrip());
        }
        ASSERT_TRUE(Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(RoundTrip());
        WaitUntil([&] { return (after = CornerOnScreen(box)) == before + QPoint(120, 90); });
        ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
    });
    EXPECT_EQ(after - before, QPoint(120, 90));
}

}  // namespace
