#include "docops/SourceNamedFolder.h"

#include "app/modGeneral.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace folvane {

QString SourceNamedFolder::NamedAfter(const QString &outputFolder, const QString &name)
{
    const bool onlyDots = name == QLatin1String(".") || name == QLatin1String("..");
    return modGeneral::ValidateDir(outputFolder) + (onlyDots ? QLatin1Char('_') + name : name);
}

SourceNamedFolder::~SourceNamedFolder()
{
    // rmdir, never a recursive removal: what anyone put in the folder keeps it there.
    if (made_)
        QDir().rmdir(path_);
}

Outcome SourceNamedFolder::Make()
{
    if (modGeneral::IsFolderExist(path_))
        return Outcome::Done();
    std::error_code error;
    // False without an error when another run made it first: then it is not ours to remove.
    made_ = std::filesystem::create_directory(QFile::encodeName(path_).toStdString(), error);
    if (error)
        return Outcome::Failed(QStringLiteral("%1: the folder cannot be created: %2")
                                   .arg(path_, QString::fromLocal8Bit(error.message())));
    return Outcome::Done();
}

}  // namespace folvane
