#pragma once
// A user's file read for what it held when it was opened, and nothing less. The kernel may fail a
// read part way (a failing disk, a network or FUSE file system), and another program may truncate,
// rewrite or replace the file while a long job reads it; a reader that took a short read for the
// end of the file would write an output with the rest missing and call it done. Every read here is
// checked against the file as it was found at the open.

#include "platform/FileDescriptor.h"
#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <sys/types.h>

namespace folvane {

/// What makes a file the same file: reopened by name, a different one has another device or inode,
/// and one written to in the meantime another size or modification time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity &other) const noexcept;
};

class InputFile {
public:
    /// Opens path (as OpenRegularFile does: only a regular file, never waiting on a FIFO) and takes
    /// its identity. The reason names neither the path nor the operation.
    static Expected<InputFile> Open(const QString &path);

    InputFile(InputFile &&) noexcept = default;
    InputFile &operator=(InputFile &&) noexcept = default;

    const QString &Path() const noexcept { return path_; }
    const FileIdentity &Identity() const noexcept { return identity_; }
    std::int64_t Size() const noexcept { return identity_.size; }

    /// Reads length bytes at offset, fewer only where the file as opened ends: an error of the
    /// kernel, a file now shorter or one written to since it was opened is a failure with the reason.
    Expected<std::size_t> ReadAt(char *buffer, std::size_t length, std::int64_t offset);
    /// The whole file, as ReadAt checks it.
    Expected<QByteArray> ReadAll();

    bool IsOpen() const noexcept { return static_cast<bool>(fd_); }
    /// Lets go of the descriptor; the next read reopens the file by name (Reopen).
    void Close() noexcept { fd_.reset(); }
    /// Opens the file by name again, only if the name still holds the same file unchanged.
    Outcome Reopen();

private:
    InputFile(QString path, FileDescriptor fd, const FileIdentity &identity);
    /// Fails when the open file is no longer as it was opened.
    Outcome Unchanged() const;

    QString path_;
    FileDescriptor fd_;
    FileIdentity identity_;
};

}  // namespace folvane
