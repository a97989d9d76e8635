#define FUSE_USE_VERSION 35
#include "support/FaultFs.h"

#include <QDir>
#include <QFile>

#include <fuse3/fuse.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace folvane::test {

struct FaultFs::State {
    int folder = -1;  ///< the folder passed through, opened
    std::string mountPoint;
    std::string room;  ///< the folder that holds the mount point and nothing else
    std::string abort;  ///< the connection's abort file under fusectl; empty where there is none
    fuse *fs = nullptr;
    bool mounted = false;
    QString failure;
    std::thread loop;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Fault> faults;
    struct Pause {
        std::string file;
        std::int64_t from = 0, to = 0;
    };
    std::vector<Pause> pauses;
    int held = 0;
};

namespace {

/// A file opened through the mount, with the name it was opened by (for the rules).
struct Handle {
    int fd = -1;
    std::string name;
};

FaultFs::State &Fs() { return *static_cast<FaultFs::State *>(fuse_get_context()->private_data); }
Handle &HandleOf(fuse_file_info *fi) { return *reinterpret_cast<Handle *>(fi->fh); }

/// The path relative to the folder ("." for its root).
std::string Relative(const char *path)
{
    while (*path == '/')
        ++path;
    return *path ? std::string(path) : std::string(".");
}

/// A name FUSE gives a file removed while it is still open, until it is released. The kernel sends
/// the release only after close(2) has returned, so that such a name outlives the removal a
/// program has seen done: a listing leaves it out, and a folder that holds nothing else is empty.
bool IsHidden(const std::string &relative)
{
    return relative.substr(relative.rfind('/') + 1).starts_with(".fuse_hidden");  // npos + 1: the whole name
}

bool Reaches(std::int64_t offset, std::size_t size, std::int64_t from, std::int64_t to)
{
    return offset < to && offset + static_cast<std::int64_t>(size) > from;
}

/// The error of the first rule for op on file that the range [offset, offset + size) reaches, and
/// where its range starts (0 when none applies).
int FaultFor(FaultFs::Op op, const std::string &file, std::int64_t offset, std::size_t size, std::int64_t &from)
{
    FaultFs::State &s = Fs();
    const std::lock_guard lock(s.mutex);
    for (const FaultFs::Fault &f : s.faults) {
        if (f.op != op || (!f.file.isEmpty() && ::fnmatch(f.file.toStdString().c_str(), file.c_str(), 0) != 0))
            continue;
        if ((op == FaultFs::Op::Read || op == FaultFs::Op::Write) && !Reaches(offset, size, f.from, f.to))
            continue;
        from = f.from;
        return f.error;
    }
    return 0;
}

int FaultFor(FaultFs::Op op, const std::string &file)
{
    std::int64_t from = 0;
    return FaultFor(op, file, 0, 0, from);
}

void HoldIfPaused(const std::string &file, std::int64_t offset, std::size_t size)
{
    FaultFs::State &s = Fs();
    std::unique_lock lock(s.mutex);
    const auto paused = [&] {
        return std::any_of(s.pauses.begin(), s.pauses.end(),
                           [&](const FaultFs::State::Pause &p) { return p.file == file && Reaches(offset, size, p.from, p.to); });
    };
    if (!paused())
        return;
    ++s.held;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return !paused(); });
    --s.held;
}

int Errno(int result) { return result < 0 ? -errno : result; }

void *Init(fuse_conn_info *, fuse_config *cfg)
{
    // What the test asks of the folder is what a program sees: no cached attributes or names, the
    // folder's inode numbers (a file replaced is another file), every read and write sent here. A
    // file removed or renamed over while open is kept under a hidden name until it is closed, as
    // FUSE does by default, so that it still reads, and looks, as it did (see IsHidden).
    cfg->use_ino = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    // Reads and writes go by the open file alone: with a path, FUSE would hold the name locked
    // while a read waits in PauseReads, and a rename over it would wait too.
    cfg->nullpath_ok = 1;
    return fuse_get_context()->private_data;
}

int GetAttr(const char *path, struct stat *st, fuse_file_info *fi)
{
    if (fi)
        return Errno(::fstat(HandleOf(fi).fd, st));
    return Errno(::fstatat(Fs().folder, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char *path, char *buffer, size_t size)
{
    const ssize_t n = ::readlinkat(Fs().folder, Relative(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int OpenDir(const char *path, fuse_file_info *fi)
{
    const int fd = ::openat(Fs().folder, Relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = reinterpret_cast<std::uint64_t>(new Handle{fd, Relative(path)});
    return 0;
}

int ReleaseDir(const char *, fuse_file_info *fi)
{
    Handle *h = &HandleOf(fi);
    ::close(h->fd);
    delete h;
    return 0;
}

// By the folder opened, since with nullpath_ok the listing comes without a path. Read from the
// start each time, through a descriptor of its own that the listing closes.
int ReadDir(const char *, void *buffer, fuse_fill_dir_t filler, off_t, fuse_file_info *fi, fuse_readdir_flags)
{
    const int fd = ::openat(HandleOf(fi).fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return -errno;
    }
    while (dirent *entry = ::readdir(dir)) {
        if (IsHidden(entry->d_name))
            continue;
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (filler(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int OpenAs(const char *path, int flags, mode_t mode, fuse_file_info *fi)
{
    const int fd = ::openat(Fs().folder, Relative(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = reinterpret_cast<std::uint64_t>(new Handle{fd, Relative(path)});
    return 0;
}

int Open(const char *path, fuse_file_info *fi) { return OpenAs(path, fi->flags, 0, fi); }
int Create(const char *path, mode_t mode, fuse_file_info *fi) { return OpenAs(path, fi->flags | O_CREAT, mode, fi); }

int Read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    const Handle &h = HandleOf(fi);
    HoldIfPaused(h.name, offset, size);
    std::int64_t from = 0;
    if (const int error = FaultFor(FaultFs::Op::Read, h.name, offset, size, from)) {
        if (from <= offset)
            return -error;
        size = static_cast<size_t>(from - offset);  // what precedes the bad place still reads
    }
    return Errno(static_cast<int>(::pread(h.fd, buffer, size, offset)));
}

int Write(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    const Handle &h = HandleOf(fi);
    std::int64_t from = 0;
    if (const int error = FaultFor(FaultFs::Op::Write, h.name, offset, size, from)) {
        if (from <= offset)
            return -error;
        size = static_cast<size_t>(from - offset);
    }
    return Errno(static_cast<int>(::pwrite(h.fd, buffer, size, offset)));
}

int Flush(const char *, fuse_file_info *fi)
{
    const int error = FaultFor(FaultFs::Op::Close, HandleOf(fi).name);
    return -error;
}

int Release(const char *, fuse_file_info *fi)
{
    Handle *h = &HandleOf(fi);
    ::close(h->fd);
    delete h;
    return 0;
}

int Fsync(const char *, int dataOnly, fuse_file_info *fi)
{
    if (const int error = FaultFor(FaultFs::Op::Fsync, HandleOf(fi).name))
        return -error;
    return Errno(dataOnly ? ::fdatasync(HandleOf(fi).fd) : ::fsync(HandleOf(fi).fd));
}

int Rename(const char *from, const char *to, unsigned int flags)
{
    // FUSE's own move of a file removed while open to its hidden name is no rename of a program's.
    if (!IsHidden(Relative(to))) {
        if (const int error = FaultFor(FaultFs::Op::Rename, Relative(from)))
            return -error;
        if (const int error = FaultFor(FaultFs::Op::Rename, Relative(to)))
            return -error;
    }
    return Errno(::renameat2(Fs().folder, Relative(from).c_str(), Fs().folder, Relative(to).c_str(), flags));
}

int Unlink(const char *path) { return Errno(::unlinkat(Fs().folder, Relative(path).c_str(), 0)); }
int MkDir(const char *path, mode_t mode) { return Errno(::mkdirat(Fs().folder, Relative(path).c_str(), mode)); }
int RmDir(const char *path)
{
    const std::string folder = Relative(path);
    if (::unlinkat(Fs().folder, folder.c_str(), AT_REMOVEDIR) == 0)
        return 0;
    if (errno != ENOTEMPTY)
        return -errno;
    // Empty but for hidden names: those go with it.
    const int fd = ::openat(Fs().folder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return -ENOTEMPTY;
    }
    std::vector<std::string> hidden;
    bool others = false;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsHidden(name))
            hidden.push_back(name);
        else
            others = others || (name != "." && name != "..");
    }
    if (!others)
        for (const std::string &name : hidden)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
    return Errno(::unlinkat(Fs().folder, folder.c_str(), AT_REMOVEDIR));
}
int SymLink(const char *target, const char *path) { return Errno(::symlinkat(target, Fs().folder, Relative(path).c_str())); }

int Link(const char *from, const char *to)
{
    return Errno(::linkat(Fs().folder, Relative(from).c_str(), Fs().folder, Relative(to).c_str(), 0));
}

int ChMod(const char *path, mode_t mode, fuse_file_info *fi)
{
    if (fi)
        return Errno(::fchmod(HandleOf(fi).fd, mode));
    return Errno(::fchmodat(Fs().folder, Relative(path).c_str(), mode, 0));
}

int ChOwn(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi)
{
    if (fi)
        return Errno(::fchown(HandleOf(fi).fd, uid, gid));
    return Errno(::fchownat(Fs().folder, Relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char *path, off_t size, fuse_file_info *fi)
{
    if (fi)
        return Errno(::ftruncate(HandleOf(fi).fd, size));
    const int fd = ::openat(Fs().folder, Relative(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int result = Errno(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int UTimens(const char *path, const timespec times[2], fuse_file_info *fi)
{
    if (fi)
        return Errno(::futimens(HandleOf(fi).fd, times));
    return Errno(::utimensat(Fs().folder, Relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char *, struct statvfs *st) { return Errno(::fstatvfs(Fs().folder, st)); }

int Fallocate(const char *, int mode, off_t offset, off_t length, fuse_file_info *fi)
{
    return Errno(::fallocate(HandleOf(fi).fd, mode, offset, length));
}

fuse_operations Operations()
{
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.rename = Rename;
    ops.unlink = Unlink;
    ops.mkdir = MkDir;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.utimens = UTimens;
    ops.statfs = StatFs;
    ops.fallocate = Fallocate;
    return ops;
}

/// A FUSE mount with these options; nullptr when it cannot be made.
fuse *Mount(FaultFs::State &s, const char *options)
{
    const fuse_operations ops = Operations();
    std::vector<std::string> words = {"faultfs", "-o", options};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    fuse *fs = fuse_new(&args, &ops, sizeof ops, &s);
    fuse_opt_free_args(&args);
    if (!fs)
        return nullptr;
    if (fuse_mount(fs, s.mountPoint.c_str()) != 0) {
        fuse_destroy(fs);
        return nullptr;
    }
    return fs;
}

}  // namespace

FaultFs::FaultFs(const QString &folder) : d_(std::make_unique<State>())
{
    d_->folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d_->folder < 0) {
        d_->failure = QStringLiteral("%1 cannot be opened").arg(folder);
        return;
    }
    // Not directly in the temporary folder, and alone in a folder of its own: every folder tree of
    // the tests looks at each entry of the folder it shows, and a file system whose test is held or
    // gone would hold that look, and the tree's thread, with it. A tree that shows the folder above
    // this mount sees this mount only, which its own test serves.
    const QString parent = QDir::tempPath() + QStringLiteral("/folvane-fault-mounts");
    QDir().mkpath(parent);
    std::string room = QFile::encodeName(parent + "/faultfs-XXXXXX").toStdString();
    if (!::mkdtemp(room.data()) || ::mkdir((room + "/mnt").c_str(), 0700) != 0) {
        d_->failure = QStringLiteral("no mount point: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    d_->room = room;
    const std::string mountPoint = room + "/mnt";
    d_->mountPoint = mountPoint;
    // auto_unmount: fusermount3 takes the mount down should the test process die. Any user may use
    // it, as the permission cases' children run as another user.
    d_->fs = Mount(*d_, "fsname=faultfs,auto_unmount,allow_other");
    if (!d_->fs) {
        d_->failure = QStringLiteral("the FUSE file system cannot be mounted on %1 (is /dev/fuse there?)")
                          .arg(QString::fromStdString(mountPoint));
        return;
    }
    d_->mounted = true;
    d_->loop = std::thread([fs = d_->fs] {
        // Threads enough that a read held by PauseReads leaves the others served.
        fuse_loop_config config{};
        config.clone_fd = 0;
        config.max_idle_threads = 10;
        fuse_loop_mt(fs, &config);
    });
    struct stat st {};
    if (::stat(d_->mountPoint.c_str(), &st) == 0)
        d_->abort = "/sys/fs/fuse/connections/" + std::to_string(minor(st.st_dev)) + "/abort";
}

FaultFs::~FaultFs()
{
    ResumeReads();
    Clear();
    if (d_->fs) {
        // A request still on its way (a thread of the test that lists or watches a folder of the
        // mount) would hold the unmount, and the loop, for ever once the loop stops answering:
        // the connection is cut first, so that it fails instead and the loop's reads end.
        if (!d_->abort.empty()) {
            const int fd = ::open(d_->abort.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, "1", 1);
                ::close(fd);
            }
        }
        fuse_exit(d_->fs);
        fuse_unmount(d_->fs);  // ends the loop: the kernel closes the connection
        if (d_->loop.joinable())
            d_->loop.join();
        fuse_destroy(d_->fs);
    }
    if (!d_->mountPoint.empty()) {
        // fusermount3 takes the mount down after us: detached here, so that the folders go now.
        if (d_->mounted)
            ::umount2(d_->mountPoint.c_str(), MNT_DETACH);
        ::rmdir(d_->mountPoint.c_str());
    }
    if (!d_->room.empty())
        ::rmdir(d_->room.c_str());
    if (d_->folder >= 0)
        ::close(d_->folder);
}

bool FaultFs::Mounted() const { return d_->mounted; }
QString FaultFs::Failure() const { return d_->failure; }
QString FaultFs::MountPoint() const { return QFile::decodeName(d_->mountPoint.c_str()); }
QString FaultFs::Path(const QString &name) const { return MountPoint() + '/' + name; }

void FaultFs::Fail(const Fault &fault)
{
    const std::lock_guard lock(d_->mutex);
    d_->faults.push_back(fault);
}

void FaultFs::Clear()
{
    const std::lock_guard lock(d_->mutex);
    d_->faults.clear();
}

void FaultFs::PauseReads(const QString &file, std::int64_t from, std::int64_t to)
{
    const std::lock_guard lock(d_->mutex);
    d_->pauses.push_back({file.toStdString(), from, to});
}

bool FaultFs::WaitForPausedRead(int timeoutMs)
{
    std::unique_lock lock(d_->mutex);
    return d_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d_->held > 0; });
}

void FaultFs::ResumeReads()
{
    const std::lock_guard lock(d_->mutex);
    d_->pauses.clear();
    d_->changed.notify_all();
}

}  // namespace folvane::test
