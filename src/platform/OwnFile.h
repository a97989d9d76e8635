#pragma once
// The program's own small files: the settings file, the error log, the write probe and the export's
// scratch name. Whatever stands at those names must never hold the program up or be destroyed by it,
// so every open here is non-blocking (a FIFO without a reader would otherwise stop the program for
// good), is checked to have reached a regular file before a byte moves, and never makes a file
// through a link. A link that leads to a regular file is followed, as an editor does; a folder, FIFO,
// socket, device, a dangling link or a link to one of those is left exactly as it is. So is a link or
// file that belongs to another user (neither this process's user nor root): someone who could once
// write in the folder may have planted it to have the program write into, or read from, a file of
// their choosing. The files are made readable and writable by their owner alone, whatever the umask:
// the settings hold PDF passwords and the log names the user's files.

#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>

namespace folvane::OwnFile {

enum class Kind {
    Missing,        ///< nothing at the name
    Regular,        ///< a regular file
    LinkToRegular,  ///< a link, or a chain of them, that ends at a regular file
    Other,          ///< anything else, another user's, or a name that cannot be looked at; never opened
                    ///< or removed
};

/// What stands at path, found without opening it.
Kind Inspect(const QString &path);

/// At most maxBytes from the start of a regular file (links followed).
Expected<QByteArray> Read(const QString &path, qint64 maxBytes);

/// Appends bytes at the end of a regular file (links followed). Where nothing stands at the name the
/// file is made there, mode 0600; it is never made through a link.
Outcome Append(const QString &path, const QByteArray &bytes);

/// Puts bytes in place as the whole new contents of path, mode 0600 (an AtomicOutput: the old file or
/// the complete new one, never a mix). Where the folder takes no new file but the file may be written,
/// it is rewritten in place instead (RewriteInPlace, which see for unfinishedHead).
Outcome Replace(const QString &path, const QByteArray &bytes, const QByteArray &unfinishedHead);

/// Keeps the file at path, byte for byte, under asidePath (mode 0600), replacing a regular file there.
/// A regular file is renamed, so path is then free; the file a link leads to is copied, and the link
/// stays. Anything else at either name is left as it is and the answer is the reason.
Outcome KeepAside(const QString &path, const QString &asidePath);

/// Puts bytes over the first bytes of an existing regular file (links followed), without truncating
/// it: for a file whose folder takes no new file. The space is reserved first, so a full disk fails
/// before any byte changes. Bytes that fit in the first page go in one write, which the kernel copies
/// whole unless the process dies before it starts, so a kill leaves the old bytes or the new ones.
/// Longer bytes are written as unfinishedHead (which must be a head, 1 to page size bytes, that the
/// file's reader rejects), then all but the head, then the head, each step synced: a kill then leaves
/// the old bytes, a file marked unfinished, or the new bytes, never a mix a reader would take.
Outcome RewriteInPlace(const QString &path, const QByteArray &bytes, const QByteArray &unfinishedHead);

/// Removes a regular file at path. A link is neither followed nor removed, and anything else that
/// stands there stays; those, and an empty name, count as done.
Outcome RemoveIfRegular(const QString &path);

/// Whether a file can be written in path's folder: writes bytes to a new file at path and removes it
/// again. A regular file already there (a probe a killed run left) is replaced; where anything else
/// stands at the name (a link, folder, FIFO, socket or device) that is left as it is and the bytes go
/// to an unnamed file in the same folder instead.
Outcome WriteProbe(const QString &path, const QByteArray &bytes);

/// Makes folder and every missing folder above it, each mode 0700 whatever the umask. Folders that
/// exist are left as they are; an existing folder counts as made.
Outcome MakePrivateFolder(const QString &folder);

/// Whether the program may keep its own files in folder, asked as ssh asks it of its own folder: the
/// folder and each folder above it, up to the home folder (or the root), belongs to this user or root
/// and no one else may write in it. Where someone else may, they could have planted a link to make
/// the program overwrite or append to a file of theirs choosing. A folder above that has the sticky
/// bit (/tmp) is fine: nobody else can rename or remove what is in it. Links on the way must belong
/// to this user or root too. The reason names the folder and what is wrong.
Outcome CheckPrivateFolder(const QString &folder);

}  // namespace folvane::OwnFile
