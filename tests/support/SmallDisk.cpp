/*
 * Runs a test against a file system that really is small. In the parent, RanOnSmallDisk starts the
 * test binary again through unshare in a new mount namespace. There a shell mounts a tmpfs of the
 * page-rounded size on a fresh folder and execs the child. In the child, it checks that the folder
 * holds a tmpfs of exactly the size the parent recorded. Two environment variables carry the
 * folder and the size across, and SmallDisk reads the folder back. Inside the child, FillDisk and
 * LeaveFree take up room with a file named filler, measured with FreeBytes.
 */
#include "support/SmallDisk.h"

#include "support/ChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace folvane::test {

namespace {

// Set only in the child, and holding the mount folder. Its presence alone tells RanOnSmallDisk
// which side it runs on.
constexpr char kChildMark[] = "FOLVANE_SMALL_DISK";
constexpr char kChildSize[] = "FOLVANE_SMALL_DISK_BYTES";
// Compared with statfs's f_type to confirm that the folder holds a tmpfs.
constexpr long kTmpfsMagic = 0x01021994;

}  // namespace

QString SmallDisk() { return qEnvironmentVariable(kChildMark); }

QString FillDisk(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << "no filler file in " << folder.toStdString();
    if (fd < 0)
        return path;
    // Page by page, then byte by byte, so not even the tail of a page is left.
    const QByteArray page(4096, 'f');
    // First 4096-byte writes until one falls short, then one-byte writes from the same buffer.
    // That way a remainder smaller than a page is taken too.
    for (const qsizetype piece : {page.size(), qsizetype(1)}) {
        while (::write(fd, page.constData(), size_t(piece)) == piece) {
        }
    }
    // The one-byte loop ends only when write returns -1 or 0, so errno should be what that last
    // call set.
    EXPECT_EQ(errno, ENOSPC) << "the filler stopped for another reason";
    ::close(fd);
    return path;
}

long long FreeBytes(const QString &path)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged writers, so this is the room an ordinary
    // write can use. A failed statfs gives -1.
    return static_cast<long long>(fs.f_bavail) * fs.f_bsize;
}

QString LeaveFree(const QString &folder, long long bytes)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << "no filler file in " << folder.toStdString();
    if (fd < 0)
        return path;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounded up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    const long long wanted = (bytes + page - 1) / page * page;
    // Truncating first gives back any room the filler held from an earlier call, so FreeBytes
    // below measures the disk without it.
    EXPECT_EQ(::ftruncate(fd, 0), 0);
    // For example, 1 MiB free with 8192 wanted gives a filler of 1040384 bytes.
    const long long take = FreeBytes(folder) - wanted;
    EXPECT_GE(take, 0) << "the disk has less than " << wanted << " bytes free to begin with";
    // Allocated, not sparse: the pages are taken now.
    if (take > 0)
        EXPECT_EQ(::posix_fallocate(fd, 0, take), 0);
    ::close(fd);
    // Checked exactly, because a case picks the byte at which a write must fail.
    EXPECT_EQ(FreeBytes(folder), wanted) << "the filler left another amount free";
    return path;
}

bool RanOnSmallDisk(long long bytes)
{
    if (qEnvironmentVariableIsSet(kChildMark)) {
        // The file system must really be there and be as small as asked, or the test proves nothing.
        struct statfs fs {};
        const QByteArray path = QFile::encodeName(SmallDisk());
        // A missing or ordinary file system fails the test and still answers true, so the body
        // does not run on a large disk.
        if (::statfs(path.constData(), &fs) != 0 || fs.f_type != kTmpfsMagic) {
            ADD_FAILURE() << "no small file system is mounted on " << path.constData();
            return true;
        }
        const long long size = static_cast<long long>(fs.f_blocks) * fs.f_bsize;
        // The size must match what the parent asked the mount for, byte for byte.
        if (size != qEnvironmentVariable(kChildSize).toLongLong()) {
            ADD_FAILURE() << "the file system on " << path.constData() << " holds " << size << " bytes, not "
                          << qEnvironmentVariable(kChildSize).toStdString();
            return true;
        }
        return false;
    }

    const QString name = CurrentTestName();
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        ADD_FAILURE() << "unshare (util-linux) is needed to run " << name.toStdString() << " on a small disk";
        return true;
    }
    QTemporaryDir scratch;
    const QString disk = scratch.filePath(QStringLiteral("disk"));
    if (!scratch.isValid() || !QDir().mkpath(disk)) {
        ADD_FAILURE() << "no folder for the small disk";
        return true;
    }
    // tmpfs sizes are whole pages.
    const long page = ::sysconf(_SC_PAGESIZE);
    // For example, 3000 bytes becomes 4096, while 2 << 20 is already whole pages and stays as it
    // is.
    const long long size = (bytes + page - 1) / page * page;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMark), disk);
    env.insert(QString::fromLatin1(kChildSize), QString::number(size));
    QStringList args;
    // Root may make a mount namespace of its own; anyone else needs a user namespace to own it.
    if (::geteuid() != 0)
        args << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    // The shell receives the folder as $0, mounts the tmpfs there, shifts away the "ignored"
    // placeholder and execs whatever follows it. Private propagation keeps the mount inside the
    // new namespace.
    args << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
         << QStringLiteral("/bin/sh") << QStringLiteral("-c")
         << QStringLiteral("mount -t tmpfs -o size=%1 folvane-test \"$0\" && shift && exec \"$@\"").arg(size) << disk
         << QStringLiteral("ignored");

    RunCurrentTestInChild(unshare, args, QCoreApplication::applicationFilePath(), env,
                          QStringLiteral("on a %1-byte disk").arg(size));
    // The parent always answers true, so the caller returns; the outcome comes from the child.
    return true;
}

}  // namespace folvane::test
