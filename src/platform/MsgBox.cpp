#include "platform/MsgBox.h"

#include "platform/ProgramTitle.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>

namespace folvane {

namespace {
MsgBoxAnswerer &answerer()
{
    static MsgBoxAnswerer a;
    return a;
}

/// The message box as the window manager frames it, at least as wide as its title needs there.
/// A box sized for a short text alone is narrower than its title bar's caption beside the window
/// manager's icon and buttons, and the caption would be cut ("Folv..."). What the window manager
/// draws is out of the program's reach, so the least width allows for the larger title fonts and
/// the most buttons of the common ones.
class MessageWindow : public QMessageBox {
public:
    explicit MessageWindow(QWidget *parent) : QMessageBox(parent) {}

    /// Title bars draw their caption in bold, in fonts up to a quarter larger than the program's.
    int leastWidth() const
    {
        QFont caption = font();
        caption.setBold(true);
        if (caption.pointSizeF() > 0)
            caption.setPointSizeF(caption.pointSizeF() * 1.25);
        else
            caption.setPixelSize(caption.pixelSize() * 5 / 4);
        const int button = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this),
                                     QFontMetrics(caption).height() + 8);
        // The window's icon and up to four buttons beside the caption, with room at both ends.
        return QFontMetrics(caption).horizontalAdvance(windowTitle()) + 6 * button;
    }

protected:
    bool event(QEvent *e) override
    {
        const bool handled = QMessageBox::event(e);
        // QMessageBox fixes its size for its text and buttons whenever its layout asks, the first time
        // as it is shown; the title's width is laid over that.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            widenForTitle();
        return handled;
    }

private:
    void widenForTitle()
    {
        const int least = leastWidth();
        if (width() >= least)
            return;
        const int grow = least - width();
        setFixedWidth(least);
        if (!isVisible())
            return;
        move(x() - grow / 2, y());
    }
};

}  // namespace

void SetMsgBoxAnswerer(MsgBoxAnswerer a) { answerer() = std::move(a); }

MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title, QWidget *parent)
{
    const MsgBoxCall call{text, title.isEmpty() ? ProgramTitle() : title, buttons, icon};
    if (answerer())
        return answerer()(call);

    MessageWindow box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(call.title);
    box.setText(call.text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: return MsgResult::OK;
    }
}

}  // namespace folvane
