#include "platform/OwnFile.h"

#include "platform/AtomicOutput.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folvane::OwnFile {

namespace {

QByteArray Encode(const QString &path) { return QFile::encodeName(path); }

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Outcome Failed(const QString &path, const QString &what)
{
    return Outcome::Failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), what));
}

QString KindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("something other than a regular file");
}

// The program's own files are its owner's alone.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

/// Whether what st describes was made by this process's user or by root, who may do anything anyway.
bool OwnedByUs(const struct stat &st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

QString OtherUser(const struct stat &st) { return QStringLiteral("another user (uid %1)").arg(st.st_uid); }

/// What stands at path (Missing, Regular or LinkToRegular); anything else is Other, and the reason
/// says why nothing is done there.
Expected<Kind> Look(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return Kind::Missing;
        return Outcome::Failed(Reason(errno));
    }
    if (!OwnedByUs(st))
        return Outcome::Failed(QStringLiteral("the name holds %1 of %2, which is left as it is")
                                   .arg(S_ISLNK(st.st_mode) ? QStringLiteral("a link") : QStringLiteral("a file"), OtherUser(st)));
    if (S_ISREG(st.st_mode))
        return Kind::Regular;
    if (!S_ISLNK(st.st_mode))
        return Outcome::Failed(QStringLiteral("the name holds %1, which is left as it is").arg(KindName(st.st_mode)));
    if (::stat(path.constData(), &st) != 0)
        return Outcome::Failed(errno == ENOENT ? QStringLiteral("the name holds a link that leads nowhere, which is left as it is")
                                               : QStringLiteral("the name holds a link that cannot be followed: %1").arg(Reason(errno)));
    if (S_ISREG(st.st_mode))
        return Kind::LinkToRegular;
    return Outcome::Failed(QStringLiteral("the name holds a link to %1, which is left as it is").arg(KindName(st.st_mode)));
}

/// Opens path when it is, or leads to, a regular file. What was looked at may have been swapped
/// before the open, so the descriptor itself is checked too.
Expected<FileDescriptor> OpenRegular(const QString &path, int flags)
{
    const QByteArray encoded = Encode(path);
    const Expected<Kind> kind = Look(encoded);
    if (!kind)
        return Failed(path, kind.reason);
    if (*kind == Kind::Missing)
        return Failed(path, Reason(ENOENT));
    RegularFile file = OpenRegularFile(encoded.constData(), flags);
    switch (file.failure) {
    case RegularFile::Failure::CannotOpen:
        return Failed(path, QStringLiteral("cannot be opened: %1").arg(Reason(file.error)));
    case RegularFile::Failure::NotRegular:
        return Failed(path, QStringLiteral("the name no longer holds a regular file"));
    case RegularFile::Failure::None:
        break;
    }
    return std::move(file.fd);
}

/// Writes every byte at offset, or at the end with a negative offset; 0 or the error.
int WriteAll(int fd, const char *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, static_cast<size_t>(size))
                                     : ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

/// Closes a descriptor that was written to: the write's error, else the close's; 0 when both went well.
int Closed(FileDescriptor &fd, int writeError)
{
    const int closeError = fd.Close();
    return writeError != 0 ? writeError : closeError;
}

/// Gives the file blocks for its first size bytes, so writes within them cannot meet a full disk;
/// 0 or the error.
int Reserve(int fd, qint64 size)
{
    if (::fallocate(fd, 0, 0, size) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // No fallocate here: zeros after the old end, which the old contents do not reach.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size >= size)
        return 0;
    const QByteArray zeros(size - st.st_size, '\0');
    if (const int error = WriteAll(fd, zeros.constData(), zeros.size(), st.st_size))
        return error;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

/// Hands the file's bytes from where fd stands to take, piece by piece, up to maxBytes; the first
/// failure of either.
template <class Take>
Outcome ReadChunks(const QString &path, int fd, qint64 maxBytes, Take &&take)
{
    char buffer[1 << 16];
    for (qint64 done = 0; done < maxBytes;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(std::min<qint64>(sizeof buffer, maxBytes - done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failed(path, QStringLiteral("cannot be read: %1").arg(Reason(errno)));
        }
        if (n == 0)
            break;
        if (Outcome taken = take(buffer, n); !taken)
            return taken;
        done += n;
    }
    return Outcome::Done();
}

}  // namespace

Kind Inspect(const QString &path) { return Look(Encode(path)).value_or(Kind::Other); }

Expected<QByteArray> Read(const QString &path, qint64 maxBytes)
{
    const Expected<FileDescriptor> fd = OpenRegular(path, O_RDONLY);
    if (!fd)
        return fd;
    QByteArray bytes;
    if (Outcome read = ReadChunks(path, fd->get(), maxBytes, [&bytes](const char *data, qint64 size) {
            bytes.append(data, size);
            return Outcome::Done();
        });
        !read)
        return read;
    return bytes;
}

Outcome Append(const QString &path, const QByteArray &bytes)
{
    // Made only where nothing stands: with O_EXCL the open neither follows a link nor takes what
    // appeared at the name meanwhile.
    FileDescriptor fd(::open(Encode(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | NoWaitOpenFlags, kPrivateFile));
    if (fd) {
        // A umask such as 0277 would leave a file its owner cannot append to on the next run.
        ::fchmod(fd.get(), kPrivateFile);
    } else {
        if (errno != EEXIST)
            return Failed(path, QStringLiteral("cannot be made: %1").arg(Reason(errno)));
        Expected<FileDescriptor> existing = OpenRegular(path, O_WRONLY | O_APPEND);
        if (!existing)
            return existing;
        fd = *std::move(existing);
    }
    if (const int error = Closed(fd, WriteAll(fd.get(), bytes.constData(), bytes.size(), -1)))
        return Failed(path, QStringLiteral("cannot be written: %1").arg(Reason(error)));
    return Outcome::Done();
}

Outcome RewriteInPlace(const QString &path, const QByteArray &bytes, const QByteArray &unfinishedHead)
{
    Expected<FileDescriptor> opened = OpenRegular(path, O_WRONLY);
    if (!opened)
        return opened;
    FileDescriptor fd = *std::move(opened);
    if (const int error = Reserve(fd.get(), bytes.size()))
        return Failed(path, QStringLiteral("no room for the new contents: %1").arg(Reason(error)));

    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qsizetype head = unfinishedHead.size();
    int error = 0;
    if (bytes.size() <= page || head < 1 || head > page || head > bytes.size()) {
        error = WriteAll(fd.get(), bytes.constData(), bytes.size(), 0);
    } else {
        // Each step reaches the disk before the next, so the order holds after a crash too.
        const auto step = [&fd](const char *data, qint64 size, off_t at) {
            const int written = WriteAll(fd.get(), data, size, at);
            return written != 0 || ::fdatasync(fd.get()) == 0 ? written : errno;
        };
        error = step(unfinishedHead.constData(), head, 0);
        if (error == 0)
            error = step(bytes.constData() + head, bytes.size() - head, head);
        if (error == 0)
            error = WriteAll(fd.get(), bytes.constData(), head, 0);
    }
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if ((error = Closed(fd, error)) != 0)
        return Failed(path, QStringLiteral("cannot be written: %1").arg(Reason(error)));
    return Outcome::Done();
}

Outcome RemoveIfRegular(const QString &path)
{
    if (path.isEmpty())
        return Outcome::Done();
    const QByteArray encoded = Encode(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT ? Outcome::Done() : Failed(path, Reason(errno));
    if (!S_ISREG(st.st_mode))
        return Outcome::Done();
    if (::unlink(encoded.constData()) != 0 && errno != ENOENT)
        return Failed(path, QStringLiteral("cannot be removed: %1").arg(Reason(errno)));
    return Outcome::Done();
}

Outcome WriteProbe(const QString &path, const QByteArray &bytes)
{
    const QByteArray encoded = Encode(path);
    struct stat st {};
    bool atTheName = true;
    if (::lstat(encoded.constData(), &st) == 0) {
        // A probe that a killed run left is ours to replace; anything else there is not.
        atTheName = S_ISREG(st.st_mode);
        if (atTheName && ::unlink(encoded.constData()) != 0)
            return Failed(path, QStringLiteral("cannot be removed: %1").arg(Reason(errno)));
    } else if (errno != ENOENT) {
        return Failed(path, Reason(errno));
    }

    FileDescriptor fd;
    QByteArray made; // the name to remove again; empty for an unnamed file
    if (atTheName) {
        fd.reset(::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | NoWaitOpenFlags, kPrivateFile));
        made = encoded;
    } else {
        const QFileInfo info(path);
        const QByteArray folder = Encode(info.absolutePath());
        fd.reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // No unnamed files on this file system: a hidden one of a name nobody else uses.
            made = folder + "/." + Encode(info.fileName()) + ".XXXXXX";
            fd.reset(::mkostemp(made.data(), O_CLOEXEC));
        }
    }
    if (!fd)
        return Failed(path, QStringLiteral("no file can be made in its folder: %1").arg(Reason(errno)));
    int error = Closed(fd, WriteAll(fd.get(), bytes.constData(), bytes.size(), -1));
    if (!made.isEmpty() && ::unlink(made.constData()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return Failed(path, QStringLiteral("the probe cannot be written and removed: %1").arg(Reason(error)));
    return Outcome::Done();
}

Outcome Replace(const QString &path, const QByteArray &bytes, const QByteArray &unfinishedHead)
{
    const Expected<Kind> kind = Look(Encode(path));
    if (!kind)
        return Failed(path, kind.reason);
    AtomicOutput out(path);
    if (out.Opened()) {
        if (Outcome written = out.Write(bytes); !written)
            return written;
        if (Outcome sealed = out.Seal(); !sealed)
            return sealed;
        // After the seal, which gives the new file the old one's mode (or the umask's): whatever
        // either was, this file is its owner's alone. The change reaches the journal before the
        // rename that names the file, so no crash shows the file under its old mode.
        ::fchmod(out.Handle(), kPrivateFile);
        return out.Commit();
    }
    if (*kind == Kind::Missing)
        return out.Opened();
    Outcome rewritten = RewriteInPlace(path, bytes, unfinishedHead);
    if (rewritten)
        ::chmod(Encode(path).constData(), kPrivateFile);
    return rewritten;
}

Outcome KeepAside(const QString &path, const QString &asidePath)
{
    const QByteArray source = Encode(path);
    const QByteArray aside = Encode(asidePath);
    const Expected<Kind> sourceKind = Look(source);
    if (!sourceKind)
        return Failed(path, sourceKind.reason);
    if (*sourceKind == Kind::Missing)
        return Failed(path, Reason(ENOENT));
    // Only an earlier copy of ours is replaced at the aside name.
    const Expected<Kind> asideKind = Look(aside);
    if (!asideKind)
        return Failed(asidePath, asideKind.reason);
    if (*asideKind == Kind::LinkToRegular)
        return Failed(asidePath, QStringLiteral("the name holds a link, which is left as it is"));

    if (*sourceKind == Kind::Regular) {
        // A rename keeps every byte, the tail past the record included, and cannot half happen.
        if (::rename(source.constData(), aside.constData()) != 0)
            return Failed(asidePath, QStringLiteral("the file cannot be kept under this name: %1").arg(Reason(errno)));
        ::chmod(aside.constData(), kPrivateFile);
        return Outcome::Done();
    }
    // A link stays where it is, as the user made it: the file it leads to is copied.
    Expected<FileDescriptor> in = OpenRegular(path, O_RDONLY);
    if (!in)
        return in;
    AtomicOutput out(asidePath);
    if (!out.Opened())
        return out.Opened();
    if (Outcome copied = ReadChunks(path, in->get(), std::numeric_limits<qint64>::max(),
                                    [&out](const char *data, qint64 size) { return out.Write(data, size); });
        !copied)
        return copied;
    if (Outcome sealed = out.Seal(); !sealed)
        return sealed;
    ::fchmod(out.Handle(), kPrivateFile);
    return out.Commit();
}

Outcome MakePrivateFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString at = clean;; at = QFileInfo(at).path()) {
        struct stat st {};
        if (::lstat(Encode(at).constData(), &st) == 0)
            break;
        if (errno != ENOENT)
            return Failed(at, Reason(errno));
        missing.prepend(at);
        if (at == QLatin1String("/"))
            break;
    }
    for (const QString &at : missing) {
        const QByteArray encoded = Encode(at);
        if (::mkdir(encoded.constData(), kPrivateFolder) != 0) {
            if (errno == EEXIST)
                continue; // made meanwhile by someone else, whose mode it keeps; the check judges it
            return Failed(at, QStringLiteral("the folder cannot be created: %1").arg(Reason(errno)));
        }
        // A umask can only take bits away, and one such as 0277 would leave a folder nobody may
        // write in.
        ::chmod(encoded.constData(), kPrivateFolder);
    }
    if (!QFileInfo(clean).isDir())
        return Failed(clean, QStringLiteral("not a folder"));
    return Outcome::Done();
}

namespace {

/// Why the folder at path, or the link there, gives others a way in; empty when it does not. Above
/// the folder itself a sticky folder (/tmp), which is ours or root's by then, is fine: others may add
/// names there but not rename or remove ours.
QString Unsafe(const QByteArray &path, bool itself)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return Reason(errno);
    const QString name = QDir::toNativeSeparators(QFile::decodeName(path));
    if (!OwnedByUs(st))
        return QStringLiteral("%1 belongs to %2").arg(name, OtherUser(st));
    // A link's own mode means nothing; where it leads is checked on its own.
    if (S_ISLNK(st.st_mode))
        return {};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && (itself || !(st.st_mode & S_ISVTX)))
        return QStringLiteral("%1 may be written by others than its owner (mode %2)")
            .arg(name)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

/// Checks path and the folders above it, stopping after the home folder or at the root.
QString UnsafeOnTheWay(QByteArray path, const QList<QByteArray> &homes)
{
    for (bool itself = true;; itself = false) {
        if (const QString why = Unsafe(path, itself); !why.isEmpty())
            return why;
        if (path == "/" || homes.contains(path))
            return {};
        const qsizetype slash = path.lastIndexOf('/');
        path = slash <= 0 ? QByteArray("/") : path.left(slash);
    }
}

QByteArray RealPath(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    QByteArray result(real);
    std::free(real);
    return result;
}

}  // namespace

Outcome CheckPrivateFolder(const QString &folder)
{
    const QByteArray given = Encode(QDir::cleanPath(QDir(folder).absolutePath()));
    const QByteArray real = RealPath(given);
    if (real.isEmpty())
        return Failed(folder, Reason(errno));
    const QByteArray home = Encode(QDir::cleanPath(QDir::homePath()));
    QList<QByteArray> homes{home};
    if (const QByteArray realHome = RealPath(home); !realHome.isEmpty())
        homes << realHome;
    // The path as given may pass through links (each must be ours, in a folder only we may write),
    // and where they lead is checked as well.
    QString why = UnsafeOnTheWay(given, homes);
    if (why.isEmpty() && real != given)
        why = UnsafeOnTheWay(real, homes);
    if (!why.isEmpty())
        return Outcome::Failed(why);
    return Outcome::Done();
}

}  // namespace folvane::OwnFile
