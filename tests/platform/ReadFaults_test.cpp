// Inputs that fail to read, from the kernel (a FUSE file system of the test's, FaultFs), or that
// change while a job reads them: every operation that reads a user's file fails with the reason,
// writes nothing and leaves the old output as it was. A short read taken for the end of the file
// used to end in an output with part of a stream, or of a page, missing, reported as done.

#include "platform/InputFile.h"
#include "platform/PdfInfoStamper.h"
#include "platform/PdfMerge.h"
#include "platform/PdfSplit.h"
#include "platform/TiffPdfConverter.h"

#include "support/FaultFs.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/TestEnv.h"
#include "support/TiffFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace folvane;
using test::FaultFs;

namespace {

/// The middle of the longest stream's data in a PDF: a read there is of stream data only.
std::int64_t MiddleOfLongestStream(const QByteArray &pdf)
{
    qsizetype best = -1, bestLength = 0;
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at + 6)) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        const qsizetype data = at + 6 + (pdf.mid(at + 6, 2) == "\r\n" ? 2 : 1);
        const qsizetype end = pdf.indexOf("endstream", data);
        if (end > data && end - data > bestLength) {
            best = data;
            bestLength = end - data;
        }
    }
    return best < 0 ? -1 : best + bestLength / 2;
}

/// An output folder holding an old output at each name the operation writes.
struct Outputs {
    QString folder;
    QStringList names;

    void Fill() const
    {
        for (const QString &name : names) {
            QFile f(folder + '/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old " + name.toUtf8());
        }
    }
    /// Only the old outputs are there, each as it was.
    void ExpectUntouched(const char *what) const
    {
        EXPECT_EQ(test::FolderEntries(folder), names) << what;
        for (const QString &name : names)
            EXPECT_EQ(test::FileBytes(folder + '/' + name), "old " + name.toUtf8()) << what << ": " << name.toStdString();
    }
};

Outcome Merge(const QString &out, const QStringList &inputs)
{
    PdfEngine::PdfMerge merge(out, {});
    if (!merge.Opened())
        return merge.Opened();
    for (const QString &in : inputs)
        if (Outcome added = merge.Add(in, QStringLiteral("0")); !added)
            return added;
    return merge.Close();
}

struct Operation {
    const char *name;
    /// The input, made in folder: a PDF whose stream data must be read (at least this many bytes
    /// for the operation to read it from the open file rather than memory), or a TIFF.
    std::function<QString(const QString &folder)> make;
    std::function<Outcome(const QString &input, const QString &outFolder, const QString &other)> run;
    QStringList outputs;
};

std::vector<Operation> Operations()
{
    // Combine and append read a document from memory up to 256 KB, split and the information update
    // up to 4 MB: the inputs are larger, so the error meets the stream data as it is copied.
    const auto pdfOver256K = [](const QString &folder) { return test::MakeNoisePdf(folder, "in", 1, 400, 300); };
    const auto pdfOver4M = [](const QString &folder) { return test::MakeNoisePdf(folder, "in", 1, 1250, 1200); };
    return {
        {"combine", pdfOver256K,
         [](const QString &in, const QString &out, const QString &other) { return Merge(out + "/out.pdf", {other, in, other}); },
         {"out.pdf"}},
        {"append", pdfOver256K,
         [](const QString &in, const QString &out, const QString &other) { return Merge(out + "/out.pdf", {in, other}); },
         {"out.pdf"}},
        {"split", pdfOver4M,
         [](const QString &in, const QString &out, const QString &) {
             return PdfEngine::PdfSplit(in, {}).Run(QString(), out + "/part");
         },
         {"part_1.pdf"}},
        {"information update", pdfOver4M,
         [](const QString &in, const QString &out, const QString &) {
             return PdfInfoStamper().UpdatePDFInfo(in, {}, QStringLiteral("Title=New"), out + "/out.pdf");
         },
         {"out.pdf"}},
        {"PDF to image", pdfOver256K,
         [](const QString &in, const QString &out, const QString &) {
             return TiffPdfConverter().PDFToImage(in, out + "/out.png", 72, 72, 1, TiffPdfConverter::Colour, 1);
         },
         {"out.png"}},
        {"TIFF read", [](const QString &folder) {
             return test::MakeTiffOf(folder + "/in.tif", {test::NoiseImage(700, 500, 7).convertToFormat(QImage::Format_RGB888)});
         },
         [](const QString &in, const QString &out, const QString &) {
             return TiffPdfConverter().ConvertTiffToPDF(in, out + "/out.pdf");
         },
         {"out.pdf"}},
    };
}

/// Where a read of the input meets data only: the middle of its longest stream, or of a TIFF.
std::int64_t DataMiddle(const QString &input)
{
    const QByteArray bytes = test::FileBytes(input);
    return input.endsWith(".tif") ? bytes.size() / 2 : MiddleOfLongestStream(bytes);
}

class ReadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        disk_ = dir_.createFolder("disk");
        fs_ = std::make_unique<FaultFs>(disk_);
        ASSERT_TRUE(fs_->Mounted()) << fs_->Failure().toStdString();
        other_ = test::MakeTaggedPdf(dir_.path(), "other", 2);
    }

    test::TempDir dir_;
    QString disk_;
    std::unique_ptr<FaultFs> fs_;
    QString other_;
};

TEST_F(ReadFaults, AnErrorInTheMiddleOfAnInputFailsEveryOperationAndKeepsTheOldOutput)
{
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.name);
        const QString made = op.make(disk_);
        const QString input = fs_->Path(QFileInfo(made).fileName());
        const std::int64_t bad = DataMiddle(made);
        ASSERT_GT(bad, 0);

        // Through the same file system without the fault, the operation works.
        const QString fine = dir_.createFolder(QStringLiteral("fine %1").arg(op.name));
        const Outcome done = op.run(input, fine, other_);
        ASSERT_TRUE(done) << done.reason.toStdString();

        const Outputs outputs{dir_.createFolder(QStringLiteral("out %1").arg(op.name)), op.outputs};
        outputs.Fill();
        fs_->Fail({.op = FaultFs::Op::Read, .file = QFileInfo(made).fileName(), .from = bad, .to = bad + 4096});
        const Outcome failed = op.run(input, outputs.folder, other_);
        fs_->Clear();
        EXPECT_FALSE(failed);
        EXPECT_TRUE(failed.reason.contains("Input/output error")) << failed.reason.toStdString();
        EXPECT_TRUE(failed.reason.contains(input)) << failed.reason.toStdString();
        outputs.ExpectUntouched(op.name);
        QFile::remove(made);
    }
}

TEST_F(ReadFaults, AnErrorWhileADocumentOpensFailsItsAddWithTheReason)
{
    // A light document is read whole into memory, a heavier one piece by piece; either way an error
    // in its cross-reference table, read as it opens, fails it.
    struct Case {
        const char *name;
        QString made;
    };
    const std::vector<Case> cases = {
        {"read whole", test::MakeTaggedPdf(disk_, "light", 3)},
        {"read in pieces", test::MakeNoisePdf(disk_, "heavy", 1, 400, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QFileInfo(c.made).fileName();
        const std::int64_t size = QFileInfo(c.made).size();
        const Outputs outputs{dir_.createFolder(QStringLiteral("out %1").arg(c.name)), {"out.pdf"}};
        outputs.Fill();
        fs_->Fail({.op = FaultFs::Op::Read, .file = name, .from = size - 200});
        const Outcome r = Merge(outputs.folder + "/out.pdf", {other_, fs_->Path(name)});
        fs_->Clear();
        EXPECT_EQ(r.reason, QStringLiteral("%1: cannot be read at byte %2: Input/output error").arg(fs_->Path(name)).arg(size - 200));
        outputs.ExpectUntouched(c.name);
    }
}

/// A combine of input between other documents, run in a child process (with at most descriptors
/// open files, when given); its reads of input from the middle of its stream data on wait in FaultFs
/// until the test lets them go. A child, since FaultFs serves the reads from this process, whose
/// own descriptors the limit must not take.
class PausedCombine {
public:
    PausedCombine(FaultFs &fs, const QString &made, const QString &out, const QStringList &before, const QStringList &after,
                  rlim_t descriptors = RLIM_INFINITY)
        : fs_(fs)
    {
        const std::int64_t middle = DataMiddle(made);
        fs.PauseReads(QFileInfo(made).fileName(), middle, middle + 1);
        QStringList inputs = before;
        inputs << fs.Path(QFileInfo(made).fileName()) << after;
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            // Nothing of the parent's stays open here: FaultFs's own device least of all, which would
            // keep the mount alive, and this child waiting on it, should the parent die.
            ::close_range(3, static_cast<unsigned>(channel[1]) - 1, 0);
            ::close_range(static_cast<unsigned>(channel[1]) + 1, ~0U, 0);
            if (descriptors != RLIM_INFINITY) {
                rlimit low{};
                ::getrlimit(RLIMIT_NOFILE, &low);
                low.rlim_cur = descriptors;
                ::setrlimit(RLIMIT_NOFILE, &low);
            }
            const Outcome r = Merge(out, inputs);
            const QByteArray said = r ? QByteArray("done") : r.reason.toUtf8();
            (void)!::write(channel[1], said.constData(), static_cast<size_t>(said.size()));
            ::_exit(0);
        }
        ::close(channel[1]);
        answer_ = channel[0];
    }
    ~PausedCombine()
    {
        fs_.ResumeReads();
        if (answer_ >= 0)
            ::close(answer_);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    /// The combine's answer once the reads go on: "done", or the reason it failed.
    QString Resume()
    {
        fs_.ResumeReads();
        QByteArray said;
        char buffer[4096];
        for (ssize_t n; answer_ >= 0 && (n = ::read(answer_, buffer, sizeof buffer)) != 0;)
            if (n > 0)
                said.append(buffer, n);
            else if (errno != EINTR)
                break;
        return QString::fromUtf8(said);
    }

private:
    FaultFs &fs_;
    pid_t child_ = -1;
    int answer_ = -1;
};

TEST_F(ReadFaults, AnInputTruncatedOrRewrittenWhileACombineReadsItFailsTheCombine)
{
    struct Case {
        const char *name;
        std::function<void(const QString &file)> change;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"truncated", [](const QString &file) { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 1000), 0); },
         "changed while it was read"},
        {"rewritten in place, same size",
         [](const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(f.size() / 2));
             ASSERT_EQ(f.write(QByteArray(4096, 'x')), 4096);
         },
         "changed while it was read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString made = test::MakeNoisePdf(disk_, "in", 1, 400, 300);
        const Outputs outputs{dir_.createFolder(QStringLiteral("out %1").arg(c.name)), {"out.pdf"}};
        outputs.Fill();
        PausedCombine combine(*fs_, made, outputs.folder + "/out.pdf", {other_}, {other_});
        ASSERT_TRUE(fs_->WaitForPausedRead());
        c.change(fs_->Path(QFileInfo(made).fileName()));
        const QString said = combine.Resume();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        outputs.ExpectUntouched(c.name);
    }
}

TEST_F(ReadFaults, PastTheOpenFileBudgetAnInputReplacedByRenameFailsTheCombine)
{
    // Under a limit of 32 descriptors a merge keeps 8 documents open; the ones after are reopened by
    // name for every read, and must still be the file first opened.
    std::vector<QString> bulky;
    for (int i = 0; i < 12; ++i)
        bulky.push_back(test::MakeNoisePdf(disk_, QStringLiteral("b%1").arg(i), 1, 400, 300));
    const QString last = bulky.back();
    QStringList before;
    for (std::size_t i = 0; i + 1 < bulky.size(); ++i)
        before << fs_->Path(QFileInfo(bulky[i]).fileName());
    const Outputs outputs{dir_.createFolder("out"), {"out.pdf"}};
    outputs.Fill();

    PausedCombine combine(*fs_, last, outputs.folder + "/out.pdf", before, {other_}, 32);
    ASSERT_TRUE(fs_->WaitForPausedRead());
    // Another program saves a new version the usual way: a new file renamed over the old name.
    const QString replacement = fs_->Path(QFileInfo(test::MakeNoisePdf(disk_, "new", 1, 400, 300)).fileName());
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(fs_->Path(QFileInfo(last).fileName())).constData()), 0);
    const QString said = combine.Resume();
    EXPECT_TRUE(said.contains("another file was put at its name")) << said.toStdString();
    outputs.ExpectUntouched("replaced");
}

TEST(ReadFaultsOfAMerge, ADocumentAddedAgainAfterItWasReplacedFailsTheMerge)
{
    // A document whose pages are in is let go and opened again for its next add: by then another
    // file may stand at its name, and the merge would hold pages of two different documents.
    test::TempDir dir;
    const QString a = test::MakeTaggedPdf(dir.path(), "a", 2);
    const QString out = dir.createFile("out.pdf", "old");
    PdfEngine::PdfMerge merge(out, {});
    ASSERT_TRUE(merge.Add(a, QStringLiteral("1")));
    const QString other = test::MakeTaggedPdf(dir.path(), "b", 2);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(a).constData()), 0);
    const Outcome again = merge.Add(a, QStringLiteral("2"));
    EXPECT_FALSE(again);
    EXPECT_TRUE(again.reason.contains("it changed while it was combined")) << again.reason.toStdString();
    EXPECT_FALSE(merge.Close());
    EXPECT_EQ(test::FileBytes(out), "old");
}

TEST(InputFile, ReadsTheFileAsOpenedOrSaysWhyNot)
{
    test::TempDir dir;
    const QByteArray bytes = test::NoiseBytes(100000, 3);
    const QString path = dir.createFile("f.bin", bytes);
    Expected<InputFile> file = InputFile::Open(path);
    ASSERT_TRUE(file) << file.reason.toStdString();
    const Expected<QByteArray> all = file->ReadAll();
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, bytes);
    char tail[100];
    const Expected<std::size_t> end = file->ReadAt(tail, sizeof tail, bytes.size() - 40);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 40u);  // the end of the file as opened is no failure

    // Reopened by name: the same file only.
    file->Close();
    EXPECT_TRUE(file->Reopen());
    file->Close();
    dir.createFile("g.bin", bytes);
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("g.bin")).constData(), QFile::encodeName(path).constData()), 0);
    const Outcome reopened = file->Reopen();
    EXPECT_FALSE(reopened);
    EXPECT_TRUE(reopened.reason.contains("another file")) << reopened.reason.toStdString();
    EXPECT_FALSE(file->ReadAt(tail, sizeof tail, 0));

    EXPECT_FALSE(InputFile::Open(dir.filePath("missing")));
    EXPECT_FALSE(InputFile::Open(dir.path()));
}

TEST(FaultFs, FailsEachOperationAsAskedAndOnlyThat)
{
    test::TempDir dir;
    FaultFs fs(dir.createFolder("disk"));
    ASSERT_TRUE(fs.Mounted()) << fs.Failure().toStdString();
    const QByteArray bytes = test::NoiseBytes(20000, 5);
    dir.createFile("disk/f.bin", bytes);
    const QByteArray path = QFile::encodeName(fs.Path("f.bin"));
    const QByteArray other = QFile::encodeName(fs.Path("g.bin"));

    // Each action answers 0, or the errno of what failed.
    const auto readAll = [&] {
        const int fd = ::open(path.constData(), O_RDONLY);
        char buffer[30000];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        const int error = n < 0 ? errno : 0;
        ::close(fd);
        return n >= 0 && n != static_cast<ssize_t>(bytes.size()) ? -1 : error;
    };
    const auto writeSyncClose = [&](int step) {
        const int fd = ::open(other.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int error = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() ? 0 : errno;
        if (error == 0 && step >= 1)
            error = ::fsync(fd) == 0 ? 0 : errno;
        const int closed = ::close(fd) == 0 ? 0 : errno;
        return error ? error : step >= 2 ? closed : 0;
    };
    const auto renameAndBack = [&] {
        if (::rename(path.constData(), other.constData()) != 0)
            return errno;
        return ::rename(other.constData(), path.constData()) == 0 ? 0 : errno;
    };
    struct Case {
        const char *name;
        FaultFs::Fault fault;
        std::function<int()> action;
        int expected;
    };
    const std::vector<Case> cases = {
        {"read past an offset", {.op = FaultFs::Op::Read, .file = "f.bin", .from = 10000}, readAll, -1},  // short
        {"read from the start", {.op = FaultFs::Op::Read, .file = "f.bin", .from = 0}, readAll, EIO},
        {"read of another file", {.op = FaultFs::Op::Read, .file = "h.bin", .from = 0}, readAll, 0},
        {"write", {.op = FaultFs::Op::Write, .error = ENOSPC}, [&] { return writeSyncClose(0); }, ENOSPC},
        {"fsync", {.op = FaultFs::Op::Fsync}, [&] { return writeSyncClose(1); }, EIO},
        {"close", {.op = FaultFs::Op::Close, .error = ENOSPC}, [&] { return writeSyncClose(2); }, ENOSPC},
        {"rename", {.op = FaultFs::Op::Rename, .file = "g.bin"}, renameAndBack, EIO},
    };
    for (const Case &c : cases) {
        fs.Fail(c.fault);
        EXPECT_EQ(c.action(), c.expected) << c.name;
        fs.Clear();
        EXPECT_EQ(c.action(), 0) << c.name << ", once cleared";
    }
    EXPECT_EQ(test::FileBytes(fs.Path("f.bin")), bytes);
}

}  // namespace
