#pragma once
// A file system that fails where a test says, the way a failing disk or a full one fails: from the
// kernel, to any process that reads or writes through it. A FUSE pass-through to a folder, mounted
// on a temporary folder of its own for as long as the object lives, served by threads of the test.
//
//     test::FaultFs fs(dir.createFolder("disk"));
//     ASSERT_TRUE(fs.Mounted()) << fs.Failure();
//     fs.Fail({.op = test::FaultFs::Op::Read, .file = "a.pdf", .from = 300000});
//     ... read fs.Path("a.pdf") ...
//
// Reads and writes pass straight through to the folder (no page cache), so every read of a
// program reaches the rules here. Change files through the mount, as another program would: FUSE
// finds an open file by its name, so one replaced in the folder behind its back would look, to
// fstat, like the new one. The mount is taken down when the object goes, also when the test
// failed; if the test process dies, fusermount3 (auto_unmount) takes it down.

#include <QString>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

namespace folvane::test {

class FaultFs {
public:
    /// Close is the close(2) of a file written (FUSE's flush, whose error close answers).
    enum class Op { Read, Write, Fsync, Close, Rename };

    /// One rule: op on file (a name relative to the folder, or a pattern of them as fnmatch(3) reads
    /// it, where * also spans a '/': "out/*" is every file below out; empty: any file) fails with
    /// error. A pattern reaches the hidden temporary files, named by process and at random, that a
    /// writer makes beside its output.
    /// A read or a write fails where it reaches [from, to): one that starts before from is done up
    /// to from, as a disk gives what precedes a bad sector; from and to mean nothing to the other
    /// operations. A rename matches its source or its target.
    struct Fault {
        Op op = Op::Read;
        QString file;
        std::int64_t from = 0;
        std::int64_t to = std::numeric_limits<std::int64_t>::max();
        int error = EIO;
    };

    /// Mounts a pass-through of folder on a new temporary folder.
    explicit FaultFs(const QString &folder);
    ~FaultFs();
    FaultFs(const FaultFs &) = delete;
    FaultFs &operator=(const FaultFs &) = delete;

    bool Mounted() const;
    /// Why it could not be mounted.
    QString Failure() const;
    /// The mount point, and a name under it.
    QString MountPoint() const;
    QString Path(const QString &name) const;

    /// Adds a rule; every rule holds until Clear().
    void Fail(const Fault &fault);
    void Clear();

    /// Reads of file that reach [from, to) wait, once they arrive, until ResumeReads(): a job that
    /// reads the file is caught in the middle, so that the test can change the file meanwhile.
    void PauseReads(const QString &file, std::int64_t from,
                    std::int64_t to = std::numeric_limits<std::int64_t>::max());
    /// Waits until a read is held by PauseReads, at most timeoutMs; whether one is.
    bool WaitForPausedRead(int timeoutMs = 30000);
    /// Lets held reads go, and reads after them pass.
    void ResumeReads();

    struct State;

private:
    std::unique_ptr<State> d_;
};

}  // namespace folvane::test
