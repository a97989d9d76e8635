#include "platform/OwnFile.h"

#include "support/ChildRun.h"
#include "support/SmallDisk.h"
#include "support/SpecialFiles.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

using namespace folvane;
using test::AtTarget;

namespace {

using namespace std::chrono_literals;

TEST(OwnFile, OnlyARegularFileOrALinkToOneIsReadWrittenOrRemoved)
{
    std::vector<AtTarget> kinds{AtTarget::File, AtTarget::LinkToFile};
    kinds.insert(kinds.end(), test::LeftAlone().begin(), test::LeftAlone().end());
    for (const AtTarget kind : kinds) {
        SCOPED_TRACE(test::Describe(kind));
        const bool regular = kind == AtTarget::File || kind == AtTarget::LinkToFile;
        test::TempDir dir;
        const QString target = dir.filePath(QStringLiteral("own.file"));
        test::Make(kind, target);
        const test::NameState before = test::StateOf(target);
        const test::NameState elsewhere = test::StateOf(test::ElsewhereOf(target));
        const QString holder = kind == AtTarget::LinkToFile ? test::ElsewhereOf(target) : target;

        EXPECT_EQ(OwnFile::Inspect(target), kind == AtTarget::File         ? OwnFile::Kind::Regular
                                            : kind == AtTarget::LinkToFile ? OwnFile::Kind::LinkToRegular
                                                                             : OwnFile::Kind::Other);
        Expected<QByteArray> read = Outcome::Failed(QStringLiteral("not read"));
        Outcome appended, rewritten;
        // None of them may wait for a FIFO's other end.
        ASSERT_TRUE(test::FinishesWithin(
            10s,
            [&] {
                read = OwnFile::Read(target, 100);
                appended = OwnFile::Append(target, " and a line");
                rewritten = OwnFile::RewriteInPlace(target, "NEW", "-");
            },
            {target, test::ElsewhereOf(target)}));
        EXPECT_EQ(read.ok, regular) << read.reason.toStdString();
        EXPECT_EQ(appended.ok, regular) << appended.reason.toStdString();
        EXPECT_EQ(rewritten.ok, regular) << rewritten.reason.toStdString();
        if (regular) {
            EXPECT_EQ(*read, "old bytes");
            // Written where the file is, without truncating it.
            EXPECT_EQ(test::FileBytes(holder), "NEW bytes and a line");
        } else {
            EXPECT_TRUE(read.reason.contains(QStringLiteral("left as it is"))) << read.reason.toStdString();
        }
        // Whatever stands at the name is still exactly that: a link stays a link to the same place.
        EXPECT_EQ(test::StateOf(target), before);
        EXPECT_EQ(test::StateOf(test::ElsewhereOf(target)), elsewhere) << "something was made where the link leads";

        EXPECT_TRUE(OwnFile::RemoveIfRegular(target));
        EXPECT_EQ(test::StateOf(target).exists, kind != AtTarget::File);
        if (kind != AtTarget::File) {
            EXPECT_EQ(test::StateOf(target), before);
        }
        EXPECT_EQ(test::StateOf(test::ElsewhereOf(target)), elsewhere);
    }
}

/// Sets the process's umask while it lives.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskFor() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(OwnFile, AppendMakesTheFileOnlyWhereNothingStandsAndItsOwnersAlone)
{
    // With no mask another user could read the log (or, with 0277, its owner could not append).
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        test::TempDir dir;
        const QString log = dir.filePath(QStringLiteral("Errors.Log"));
        {
            const UmaskFor umask(mask);
            ASSERT_TRUE(OwnFile::Append(log, "one\r\n"));
        }
        ASSERT_TRUE(OwnFile::Append(log, "two\r\n"));
        EXPECT_EQ(test::FileBytes(log), "one\r\ntwo\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    test::TempDir dir;
    EXPECT_FALSE(OwnFile::Append(dir.filePath(QStringLiteral("no/such/folder/Errors.Log")), "x"));
}

TEST(OwnFile, RewriteInPlaceReservesTheSpaceBeforeAnyByteChanges)
{
    if (test::RanOnSmallDisk(1 << 20))
        return;
    const QString disk = test::SmallDisk();
    const QString file = disk + QStringLiteral("/settings.ini");
    const QByteArray old(10000, 'o');
    ASSERT_TRUE(OwnFile::Append(file, old));
    const QString filler = test::FillDisk(disk);
    const QStringList entries = test::FolderEntries(disk);

    // Longer than the file: the disk has no room for the rest, and the old bytes stay as they were.
    const Outcome longer = OwnFile::RewriteInPlace(file, QByteArray(30000, 'n'), "-");
    EXPECT_FALSE(longer);
    EXPECT_TRUE(longer.reason.contains(QStringLiteral("No space left"))) << longer.reason.toStdString();
    EXPECT_EQ(test::FileBytes(file), old);
    EXPECT_EQ(test::FolderEntries(disk), entries);

    // Within the file's own blocks a full disk is no obstacle; what lies beyond stays.
    const QByteArray shorter(6000, 's');
    ASSERT_TRUE(OwnFile::RewriteInPlace(file, shorter, "-"));
    EXPECT_EQ(test::FileBytes(file), shorter + old.mid(shorter.size()));

    QFile::remove(filler);
    ASSERT_TRUE(OwnFile::RewriteInPlace(file, QByteArray(30000, 'n'), "-"));
    EXPECT_EQ(test::FileBytes(file), QByteArray(30000, 'n'));
}

constexpr char kRewriteLoop[] = "FOLVANE_REWRITE_LOOP";

/// Two records a rewrite alternates between: a head of two bytes naming the record, as a length in a
/// header would, and a run of one letter. The second is shorter, so it lies over the first one's tail.
std::pair<QByteArray, QByteArray> Records(qsizetype size)
{
    return {"1:" + QByteArray(size, 'a'), "2:" + QByteArray(size * 2 / 3, 'b')};
}

TEST(OwnFile, ARewriteKilledAtAnyMomentLeavesTheOldBytesTheNewOrTheUnfinishedMark)
{
    if (qEnvironmentVariableIsSet(kRewriteLoop)) {
        // The child: rewrites for ever, saying so after each one, until it is killed.
        const QStringList args = qEnvironmentVariable(kRewriteLoop).split(QLatin1Char('|'));
        const auto [first, second] = Records(args[1].toLongLong());
        for (int i = 1;; ++i) {
            ASSERT_TRUE(OwnFile::RewriteInPlace(args[0], i % 2 ? second : first, "--"));
            std::printf("rewrote\n");
            std::fflush(stdout);
        }
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const qsizetype size : {qsizetype(page / 2), qsizetype(page * 5)}) {
        const auto [first, second] = Records(size);
        const bool inOneWrite = first.size() <= page;
        for (int rewrites = 1; rewrites <= 16; ++rewrites) {
            SCOPED_TRACE(QStringLiteral("%1 bytes, killed after %2 rewrites").arg(first.size()).arg(rewrites).toStdString());
            test::TempDir dir;
            const QString file = dir.filePath(QStringLiteral("settings.ini"));
            ASSERT_TRUE(OwnFile::Append(file, first));

            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kRewriteLoop), file + QLatin1Char('|') + QString::number(size));
            // What a killed child cannot clean up itself (its storage folder) goes where this test cleans.
            env.insert(QStringLiteral("TMPDIR"), dir.path());
            QProcess child;
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=") + test::CurrentTestName()});
            ASSERT_TRUE(child.waitForStarted(10000));
            QByteArray said;
            QElapsedTimer clock;
            clock.start();
            while (said.count("rewrote") < rewrites && child.state() == QProcess::Running && clock.elapsed() < 60000) {
                child.waitForReadyRead(1000);
                said += child.readAllStandardOutput();
            }
            // The child is in the middle of its next rewrite, or just before or after it.
            child.kill();
            child.waitForFinished(10000);
            ASSERT_GE(said.count("rewrote"), rewrites) << said.toStdString();

            const QByteArray left = test::FileBytes(file);
            const bool whole = left.startsWith(first) || left.startsWith(second);
            if (inOneWrite)
                EXPECT_TRUE(whole) << "a mix of two records: " << left.left(40).toStdString();
            else
                EXPECT_TRUE(whole || left.startsWith("--")) << "a mix of two records: " << left.left(40).toStdString();
        }
    }
}

TEST(OwnFile, PrivateFoldersAreMadeSoAndFoldersOthersMayWriteInAreNotTrusted)
{
    test::TempDir dir;
    {
        const UmaskFor umask(0);
        ASSERT_TRUE(OwnFile::MakePrivateFolder(dir.filePath("made/under/no/mask")));
    }
    for (const QString &made : {"made", "made/under", "made/under/no", "made/under/no/mask"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(made)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made.toStdString();
    }
    EXPECT_TRUE(OwnFile::MakePrivateFolder(dir.filePath("made/under"))); // there already
    dir.createFile("file", "x");
    EXPECT_FALSE(OwnFile::MakePrivateFolder(dir.filePath("file/sub")));

    // A folder, the one above it, and the folder a link leads to: each may keep others out or not.
    struct Case {
        const char *what;
        mode_t folder, above;
        bool rootOnly;       // takes a file of another user's, which only root can give away
        uid_t folderOwner;   // 0 for this test's user
        bool viaOthersLink;  // the path ends in a link that another user made
        const char *why;     // empty when trusted
    };
    const uid_t other = 65534;
    const Case cases[] = {
        {"private", 0700, 0755, false, 0, false, ""},
        {"readable by all", 0755, 0755, false, 0, false, ""},
        {"writable by its group", 0770, 0755, false, 0, false, "may be written by others than its owner (mode 0770)"},
        {"writable by all", 0777, 0755, false, 0, false, "may be written by others than its owner (mode 0777)"},
        {"sticky and writable by all", 01777, 0755, false, 0, false, "(mode 1777)"},
        {"in a folder writable by all", 0700, 0777, false, 0, false, "(mode 0777)"},
        {"in a sticky folder, as /tmp", 0700, 01777, false, 0, false, ""},
        {"owned by another user", 0700, 0755, true, other, false, "belongs to another user (uid 65534)"},
        {"through a link another user made", 0700, 0755, true, 0, true, "belongs to another user (uid 65534)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        test::TempDir base;
        const QString above = base.createFolder("above");
        const QString folder = base.createFolder("above/folder");
        QString asked = folder;
        if (c.viaOthersLink) {
            asked = base.filePath("link");
            ASSERT_TRUE(QFile::link(folder, asked));
            ASSERT_EQ(::lchown(QFile::encodeName(asked).constData(), other, other), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), c.above), 0);
        if (c.folderOwner != 0)
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, c.folderOwner), 0);
        const Outcome trusted = OwnFile::CheckPrivateFolder(asked);
        EXPECT_EQ(trusted.ok, QByteArray(c.why).isEmpty()) << trusted.reason.toStdString();
        EXPECT_TRUE(trusted.reason.contains(QString::fromUtf8(c.why))) << trusted.reason.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0700), 0);
    }
}

TEST(OwnFile, FilesAndLinksOfAnotherUserAreLeftAlone)
{
    if (::geteuid() != 0) // only root can give a file away
        return;
    for (const AtTarget kind : {AtTarget::File, AtTarget::LinkToFile}) {
        SCOPED_TRACE(test::Describe(kind));
        test::TempDir dir;
        const QString target = dir.filePath(QStringLiteral("Errors.Log"));
        test::Make(kind, target);
        ASSERT_EQ(::lchown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        const QString holder = kind == AtTarget::File ? target : test::ElsewhereOf(target);
        EXPECT_EQ(OwnFile::Inspect(target), OwnFile::Kind::Other);
        const Outcome appended = OwnFile::Append(target, "a line");
        EXPECT_FALSE(appended);
        EXPECT_TRUE(appended.reason.contains("another user (uid 65534)")) << appended.reason.toStdString();
        EXPECT_FALSE(OwnFile::Read(target, 100));
        EXPECT_FALSE(OwnFile::Replace(target, "new", "-"));
        EXPECT_EQ(test::FileBytes(holder), "old bytes");
    }
}

}  // namespace
