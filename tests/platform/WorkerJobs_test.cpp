// Work done in a worker process: a worker that ends in the middle of it, killed from outside as a
// crash or the kernel's out-of-memory killer would end it, or one that cannot be started, fails the
// work with the reason and leaves every file as it was.

#include "platform/AutomationComponent.h"
#include "platform/ChildProcess.h"
#include "platform/PageCounters.h"
#include "platform/WorkerJobs.h"
#include "support/HostilePdfs.h"
#include "support/PdfFixtures.h"
#include "support/TestEnv.h"
#include "support/Workers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace folvane;

namespace {

/// Kills the workers the first time the program waits on one for longer than a moment.
class KillWhileWaiting {
public:
    KillWhileWaiting()
        : hook_([this] {
              if (killed_ == 0)
                  killed_ = test::KillWorkers();
              return true;
          })
    {
    }
    int killed() const { return killed_; }

private:
    int killed_ = 0;
    ScopedWaitHook hook_;
};

}  // namespace

TEST(MergeInWorker, AWorkerKilledWhileAddingOrWritingLeavesTheOldFileAndNothingElse)
{
    test::TempDir dir;
    const QString a = test::MakeTaggedPdf(dir.path(), "a", 2);
    // A repair that reads every line: seconds of work in the worker's add.
    const QString slowToOpen = test::JunkLinesPdf(dir.filePath("junk.pdf"), 120LL << 20, true);
    // Scans of noise: a write of a hundred megabytes.
    const QString heavy = test::MakeNoisePdf(dir.path(), "heavy", 12, 1700, 1700);
    const QString old = dir.createFile("out.pdf", "OLD");
    struct Case {
        const char *name;
        QStringList inputs;
        const char *doing;
    } cases[] = {
        {"while adding", {a, slowToOpen}, "adding"},
        {"while writing", {a, heavy, heavy}, "writing the merged document"},
    };
    for (const Case &c : cases) {
        const QStringList before = test::FolderEntries(dir.path());
        Outcome result = Outcome::Done();
        int killed = 0;
        {
            PdfEngine::MergeInWorker merge(old);
            ASSERT_TRUE(merge.Opened()) << merge.Opened().reason.toStdString();
            KillWhileWaiting killer;
            for (const QString &input : c.inputs)
                if (result = merge.Add(input, "0"); !result)
                    break;
            if (result)
                result = merge.Close();
            killed = killer.killed();
        }
        EXPECT_EQ(killed, 1) << c.name;
        EXPECT_FALSE(result) << c.name;
        EXPECT_TRUE(result.reason.contains(QStringLiteral("%1").arg(QLatin1String(c.doing)))
                    && result.reason.contains("the worker was ended by signal 9"))
            << c.name << ": " << result.reason.toStdString();
        EXPECT_EQ(test::FileBytes(old), "OLD") << c.name;
        EXPECT_EQ(test::FolderEntries(dir.path()), before) << c.name;
    }
    // A fresh worker does the next merge.
    PdfEngine::MergeInWorker merge(old);
    ASSERT_TRUE(merge.Add(a, "0"));
    ASSERT_TRUE(merge.Close());
    EXPECT_EQ(test::PageMarkers(old), test::Markers("a", {1, 2}));
}

TEST(Worker, WorkThatCannotStartItsWorkerFailsWithTheReason)
{
    test::TempDir dir;
    const QString a = test::MakeTaggedPdf(dir.path(), "a", 2);
    const QString missing = dir.filePath("no-worker");
    const test::ScopedEnv noWorker("FOLVANE_WORKER", missing);

    PdfPageCounter counter;
    EXPECT_EQ(counter.PageCount(a), -1);
    EXPECT_TRUE(counter.LastFailure().contains("the worker cannot be started: " + missing)) << counter.LastFailure().toStdString();

    PdfEngine::MergeInWorker merge(dir.filePath("out.pdf"));
    EXPECT_FALSE(merge.Opened());
    EXPECT_FALSE(merge.Add(a, "0"));
    EXPECT_FALSE(merge.Close());
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")));

    const std::unique_ptr<AutomationComponent> stamper = CreateComponent("PdfInfo.Stamper.1");
    ASSERT_NE(stamper, nullptr);
    const CallResult info = stamper->Invoke("UpdatePDFInfo", {a, QString()});
    EXPECT_FALSE(info);
    EXPECT_EQ(info.error, 1002);
    EXPECT_TRUE(info.reason.contains("the worker cannot be started")) << info.reason.toStdString();
    // A component no worker has is still none.
    EXPECT_EQ(CreateComponent("No.Such.Component"), nullptr);
}

TEST(Worker, AComponentsOwnErrorsComeBackWithTheirNumbers)
{
    test::TempDir dir;
    const QString a = test::MakeTaggedPdf(dir.path(), "a", 3);
    const std::unique_ptr<AutomationComponent> counter = CreateComponent("PdfPages.Counter.1");
    ASSERT_NE(counter, nullptr);
    const CallResult pages = counter->Invoke("GetNumberOfPages", {a, QString()});
    ASSERT_TRUE(pages) << pages.reason.toStdString();
    EXPECT_EQ(pages->toInt(), 3);
    const CallResult unknown = counter->Invoke("NoSuchMethod", {});
    EXPECT_FALSE(unknown);
    EXPECT_EQ(unknown.error, 438);
    const CallResult wrongCount = counter->Invoke("GetNumberOfPages", {a});
    EXPECT_FALSE(wrongCount);
    EXPECT_EQ(wrongCount.error, 450);
}
