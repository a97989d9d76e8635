/*
 * Finds a shipped file beside the program, else in the helper folder reached from it by
 * FOLVANE_HELPERS_FROM_PROGRAM, else returns the beside path.
 */
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef FOLVANE_HELPERS_FROM_PROGRAM
#define FOLVANE_HELPERS_FROM_PROGRAM "../libexec/folvane"
#endif

namespace folvane {

QString ProgramFilePathIn(const QString &programFolder, const QString &relative)
{
    const QDir folder(programFolder);
    const QString beside = folder.filePath(relative);
    if (QFileInfo::exists(beside))
        return beside;
    // cleanPath folds the "../" away, so with the default a program in /usr/bin asking for x gets
    // /usr/libexec/folvane/x.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(FOLVANE_HELPERS_FROM_PROGRAM "/") + relative));
    return QFileInfo::exists(installed) ? installed : beside;
}

QString ProgramFilePath(const QString &relative)
{
    return ProgramFilePathIn(QCoreApplication::applicationDirPath(), relative);
}

}  // namespace folvane
