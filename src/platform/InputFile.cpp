/*
 * Opens a regular file read-only and records its identity (device, inode, size, modification time)
 * from the open descriptor, then reads it by position and checks after each read that it is still
 * that same, unchanged file. When the descriptor is empty, the next read opens the name again and
 * refuses it if another file now has that name or the file has changed. All reads are bounded by
 * the size recorded at the first open.
 */
#include "platform/InputFile.h"

#include <QFile>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folvane {

namespace {

FileIdentity IdentityOf(const struct stat &st)
{
    return {.device = st.st_dev, .inode = st.st_ino, .size = static_cast<std::int64_t>(st.st_size), .modified = st.st_mtim};
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

/// The open, and the file's identity from the descriptor itself (a name looked at apart from the
/// open may lead elsewhere by then).
Expected<std::pair<FileDescriptor, FileIdentity>> OpenChecked(const QString &path)
{
    RegularFile file = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (file.failure == RegularFile::Failure::CannotOpen)
        return Outcome::Failed(QStringLiteral("cannot open the file: %1").arg(ErrnoText(file.error)));
    if (file.failure == RegularFile::Failure::NotRegular)
        return Outcome::Failed(QStringLiteral("not a regular file"));
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0)
        return Outcome::Failed(QStringLiteral("cannot open the file: %1").arg(ErrnoText(errno)));
    return std::pair{std::move(file.fd), IdentityOf(st)};
}

}  // namespace

// Two identities match only if all four parts match, including both the seconds and the
// nanoseconds of the modification time.
bool FileIdentity::operator==(const FileIdentity &other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec
           && modified.tv_nsec == other.modified.tv_nsec;
}

InputFile::InputFile(QString path, FileDescriptor fd, const FileIdentity &identity)
    : path_(std::move(path)), fd_(std::move(fd)), identity_(identity)
{
}

Expected<InputFile> InputFile::Open(const QString &path)
{
    auto opened = OpenChecked(path);
    if (!opened)
        return Outcome(opened);
    return InputFile(path, std::move(opened->first), opened->second);
}

Outcome InputFile::Reopen()
{
    if (fd_)
        return Outcome::Done();
    auto opened = OpenChecked(path_);
    if (!opened)
        return Outcome::Failed(QStringLiteral("it was opened, but cannot be opened again: %1").arg(opened.reason));
    // Device and inode are checked before the full comparison, so a file replaced at its name gets
    // its own message instead of being reported as changed.
    if (opened->second.device != identity_.device || opened->second.inode != identity_.inode)
        return Outcome::Failed(QStringLiteral("another file was put at its name while it was read"));
    if (!(opened->second == identity_))
        return Outcome::Failed(QStringLiteral("it changed while it was read"));
    fd_ = std::move(opened->first);
    return Outcome::Done();
}

Outcome InputFile::Unchanged() const
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        return Outcome::Failed(QStringLiteral("cannot be read: %1").arg(ErrnoText(errno)));
    if (!(IdentityOf(st) == identity_))
        return Outcome::Failed(QStringLiteral("it changed while it was read"));
    return Outcome::Done();
}

Expected<std::size_t> InputFile::ReadAt(char *buffer, std::size_t length, std::int64_t offset)
{
    if (Outcome open = Reopen(); !open)
        return open;
    // Reads stop at the recorded size. For example, size 100, offset 90 and length 50 give wanted
    // 10, and offset 120 gives 0. With nothing wanted, only the Unchanged check runs.
    const std::int64_t left = offset < identity_.size ? identity_.size - offset : 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), left));
    std::size_t done = 0;
    while (done < wanted) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped, and
        // a read cut off by a signal is retried.
        const ssize_t n = ::pread(fd_.get(), buffer + done, wanted - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Outcome::Failed(QStringLiteral("cannot be read at byte %1: %2").arg(offset + done).arg(ErrnoText(errno)));
        // The end of the file comes before the recorded size, so the file is shorter than when it
        // was opened.
        if (n == 0)
            return Outcome::Failed(QStringLiteral("it changed while it was read: it ends at byte %1 of %2")
                                       .arg(offset + done)
                                       .arg(identity_.size));
        done += static_cast<std::size_t>(n);
    }
    // Rewritten in place, the bytes just read may be new ones.
    if (Outcome same = Unchanged(); !same)
        return same;
    return done;
}

Expected<QByteArray> InputFile::ReadAll()
{
    QByteArray bytes;
    // The buffer is sized from the size recorded at open, so bytes added to the file later are
    // never read, and an empty file gives an empty array once it passes the check.
    bytes.resize(static_cast<qsizetype>(identity_.size));
    const Expected<std::size_t> read = ReadAt(bytes.data(), static_cast<std::size_t>(bytes.size()), 0);
    if (!read)
        return Outcome(read);
    return bytes;
}

}  // namespace folvane
