/*
 * Creates per-run scratch files and clears those left by runs that have ended. Make builds
 * "<folder>/<prefix>.<pid>-XXXXXX<suffix>", has mkstemps create it, and records the path in made_.
 * Remove and the destructor unlink only recorded paths. RemoveFilesOfEndedRuns reads the pid back
 * from each name through PidInName and unlinks only files whose process no longer exists.
 */
#include "platform/ScratchFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folvane {

namespace {

constexpr int kRandomChars = 6;  // what mkstemps fills in

QByteArray Encode(const QString &path) { return QFile::encodeName(path); }

/// The pid in "<prefix>.<pid>-XXXXXX<suffix>", or 0 when the name is not of that shape.
pid_t PidInName(const QByteArray &name, const QByteArray &prefix, const QByteArray &suffix)
{
    if (!name.startsWith(prefix + '.') || !name.endsWith(suffix))
        return 0;
    // With prefix "scan" and suffix ".tif", "scan.412-a1B2c3.tif" leaves middle "412-a1B2c3",
    // which splits into pid 412.
    const QByteArray middle = name.mid(prefix.size() + 1, name.size() - prefix.size() - 1 - suffix.size());
    const qsizetype dash = middle.indexOf('-');
    // Rejects an empty pid (dash at 0) and any tail that is not exactly the six characters
    // mkstemps writes.
    if (dash <= 0 || middle.size() - dash - 1 != kRandomChars)
        return 0;
    bool isNumber = false;
    const long pid = middle.left(dash).toLong(&isNumber);
    return isNumber && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

ScratchFiles::ScratchFiles(QString folder) : folder_(std::move(folder)) {}

ScratchFiles::~ScratchFiles()
{
    for (const QString &path : made_)
        ::unlink(Encode(path).constData());
}

void ScratchFiles::RemoveLeftovers(const QString &prefix, const QString &suffix) const
{
    RemoveFilesOfEndedRuns(Encode(folder_), Encode(prefix), Encode(suffix));
}

Expected<QString> ScratchFiles::Make(const QString &prefix, const QString &suffix)
{
    QByteArray name = Encode(QDir(folder_).filePath(prefix)) + '.' + QByteArray::number(::getpid()) + '-' +
                      QByteArray(kRandomChars, 'X') + Encode(suffix);
    // The suffix length tells mkstemps where the six X's end, so only they are replaced.
    const int fd = ::mkstemps(name.data(), static_cast<int>(Encode(suffix).size()));
    if (fd < 0)
        return Outcome::Failed(
            QStringLiteral("%1: a temporary file cannot be made: %2").arg(folder_, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    // Recorded only after mkstemps succeeded, so the destructor never unlinks a name it did not
    // create.
    made_ << QFile::decodeName(name);
    return made_.back();
}

void ScratchFiles::Remove(const QString &path)
{
    // Paths Make never gave are left alone.
    if (made_.removeOne(path))
        ::unlink(Encode(path).constData());
}

void RemoveFilesOfEndedRuns(const QByteArray &folder, const QByteArray &prefix, const QByteArray &suffix)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const pid_t pid = PidInName(name, prefix, suffix);
        if (pid == 0 || pid == ::getpid())
            continue;
        // EPERM is a process that runs under another user: it is alive.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        const QByteArray path = folder + '/' + name;
        // lstat does not follow a symbolic link, so only a regular file with the matching name is
        // unlinked.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

}  // namespace folvane
