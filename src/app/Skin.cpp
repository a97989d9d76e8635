/*
 * Finds the program's style sheet file and applies its text to a window, answering false when
 * nothing could be applied.
 */
#include "app/Skin.h"

#include "platform/ProgramFiles.h"

#include <QFile>
#include <QWidget>

namespace folvane {

QString SkinFilePath() { return ProgramFilePath(QStringLiteral("Styles/Vista.styles")); }

bool ApplySkin(QWidget *window, const QString &skinFile)
{
    QFile file(skinFile);
    // A null window or an unreadable file returns before any style sheet is set, so the window
    // keeps its current look.
    if (!window || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    window->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

}  // namespace folvane
