#include "app/ProgramIcon.h"

#include <QGuiApplication>

// The icons are compiled into a static library, whose resource registration the linker would drop
// unless something refers to it.
static void InitIconResource() { Q_INIT_RESOURCE(ProgramIcon); }

namespace folvane {

QIcon ProgramIcon()
{
    InitIconResource();
    QIcon builtIn;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/folvane.png").arg(side), QSize(side, side));
    return QIcon::fromTheme(QLatin1String(ProgramIconName), builtIn);
}

void UseProgramIcon()
{
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(ProgramIconName));
}

}  // namespace folvane
