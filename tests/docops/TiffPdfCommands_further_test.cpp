/*
 * Tests the document commands of TiffPdfCommands, and ApPdfToImage's page export, from several
 * sides: against fake automation components that record what is created, called and passed; on
 * real PDF and TIFF files built by the fixtures; on a small disk filled with ballast; and in child
 * processes that run TIFF combines side by side. The fakes are in use only while a FakeComponents
 * object lives, so a test makes one before it calls the commands. Every test starts with an empty
 * error log, and the folder checks compare listings taken before and after a run. The
 * child-process tests start this same binary, filtered to the running test, and RanAsCombineChild
 * at the top of each decides which role the process plays.
 */
#include "docops/TiffPdfCommands.h"

#include "app/ProgramState.h"
#include "docops/ApPdfToImage.h"
#include "docops/CombineProgress.h"
#include "platform/AtomicOutput.h"
#include "platform/AutomationComponent.h"
#include "support/ChildRun.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/RenderHazards.h"
#include "support/Records.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "support/TiffFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <signal.h>
#include <unistd.h>

using namespace folvane;
using folvane::test::MakeTaggedPdf;
using folvane::test::MakeTiffWidths;
using folvane::test::Markers;
using folvane::test::PageMarkers;
using folvane::test::TiffPageWidths;

namespace {

using test::FolderEntries;
using test::RecordOf;

// Narrows test::LoggedFor to entries whose closing piece names the TiffPdfCommands class module,
// so a check cannot be met by an entry that ApPdfToImage or another module logged under a
// procedure of the same name.
bool LoggedFor(const char *procedure, const QString &part)
{
    return test::LoggedFor(procedure, " of Class Module TiffPdfCommands at time", part);
}

// Keeps every progress value the command sends, in order and including the closing zero, so a test
// can compare the whole sequence; a three-record combine is expected to send 1, 2, 3, then 0.
class FakeDialog : public CombineProgress {
public:
    void SetProgressValue(std::int32_t value) override { values.push_back(value); }
    std::vector<std::int32_t> values;
};

/// Stands in for the components: records what is created and called, answers as told.
struct ComponentRecorder {
    // One Invoke as the fake saw it: the id the factory was asked for, the method name, and the
    // arguments with their variant types kept, which SameArgs compares.
    struct Call {
        QString progId;
        QString method;
        QVariantList args;
    };
    // Each id the factory was asked for, refused ones included, so a test can see that a creation
    // was attempted even when it failed.
    QStringList created;
    std::vector<Call> calls;
    // Raised by each FakeComponent's constructor and lowered by its destructor; zero after a
    // command means it let go of every component it made.
    int live = 0;
    // When set, the factory hands back nullptr, which the commands are expected to log as error
    // 429 and answer with their failure value.
    bool refuseCreation = false;
    // Chooses each call's result from the stored call; left empty, every call answers Value(true).
    std::function<CallResult(const Call &)> answer;

    // The method names of the recorded calls, in call order, for comparison with a case's expected
    // list.
    QStringList Methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.method;
        return out;
    }
};

// Each instance counts itself into the recorder's live total and appends every Invoke to calls
// before answering.
class FakeComponent : public AutomationComponent {
public:
    FakeComponent(ComponentRecorder &r, QString id) : r_(r), id_(std::move(id)) { ++r_.live; }
    ~FakeComponent() override { --r_.live; }
    CallResult Invoke(const QString &method, const QVariantList &args) override
    {
        r_.calls.push_back({id_, method, args});
        // The answer is handed calls.back(), the copy just stored, so it reads the arguments
        // exactly as recorded; with no answer set, true lets every command run to success.
        return r_.answer ? r_.answer(r_.calls.back()) : CallResult::Value(true);
    }

private:
    ComponentRecorder &r_;
    QString id_;
};

// Owns the recorder together with the factory that makes fakes reporting into it.
class FakeComponents {
public:
    // The factory lambda records the id first, so a refused creation still shows in created, and
    // then returns either nullptr or a fake tied to rec.
    FakeComponents()
        : scope_([this](const QString &id) -> std::unique_ptr<AutomationComponent> {
              rec.created << id;
              if (rec.refuseCreation)
                  return nullptr;
              return std::make_unique<FakeComponent>(rec, id);
          })
    {
    }
    // Declared before scope_, so it is built first and destroyed last: the factory lambda, which
    // reaches rec through this, never sees it gone.
    ComponentRecorder rec;

private:
    ScopedComponentFactory scope_;
};

// A 16-bit integer variant; SameArgs compares meta types, so an expected argument must be built at
// the width the command passes: I16(100) and I32(100) count as different arguments.
QVariant I16(int v) { return QVariant::fromValue<std::int16_t>(static_cast<std::int16_t>(v)); }
// A 32-bit integer variant, for the arguments the commands pass at that width, such as the page
// count and the compression value.
QVariant I32(int v) { return QVariant::fromValue<std::int32_t>(v); }

/// Equal values of the same type: the component sees 16-bit where 16-bit is due.
bool SameArgs(const QVariantList &a, const QVariantList &b)
{
    // Lists of different lengths differ at once; otherwise each position is checked in turn.
    if (a.size() != b.size())
        return false;
    // The meta type is compared before the value, so a 16-bit argument never matches a 32-bit one
    // of the same number.
    for (int i = 0; i < a.size(); ++i)
        if (a[i].metaType() != b[i].metaType() || a[i] != b[i])
            return false;
    return true;
}

/// "test_merge_split<role>.<pid>-XXXXXX.tif": a temporary file of the TIFF combine of that process.
bool IsTemporaryOfPid(const QString &name, int role, qint64 pid)
{
    // Compiled once; group 1 takes the role digit, 1 or 2, group 2 the process id, then a
    // six-character letter-and-digit suffix: "test_merge_split2.4321-aB3xYz.tif" gives role 2 and
    // process 4321.
    static const QRegularExpression shape(QStringLiteral("^test_merge_split([12])\\.(\\d+)-[A-Za-z0-9]{6}\\.tif$"));
    const QRegularExpressionMatch m = shape.match(name);
    // Both the role and the process id must equal the arguments; a temporary of another process or
    // of the other role answers false.
    return m.hasMatch() && m.captured(1).toInt() == role && m.captured(2).toLongLong() == pid;
}

// Each test gets a fresh temporary folder and a fresh command object, and begins with an empty
// error log, so a log check can only match entries of its own run.
class TiffPdfCommandsFurtherTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearErrorLog(); }
    // The storage-folder path of a merge temporary with no process id and no suffix; the
    // one-record combine puts a file there to show such a file is neither taken as output nor left
    // behind.
    QString TempMerge(int n) const { return test::StorageFolder() + QStringLiteral("/test_merge_split%1.tif").arg(n); }
    /// The TIFF combine's temporary files in the storage folder, by name, sorted.
    static QStringList TemporariesNow() { return FolderEntries(test::StorageFolder()).filter("test_merge_split"); }
    test::TempDir dir;
    TiffPdfCommands cmd;
};

}  // namespace

// Each case runs one command against the fakes and checks its result, the single ProgID it
// created, the methods it called and the first call's arguments, types included.
TEST_F(TiffPdfCommandsFurtherTest, CommandsCallTheirComponentWithTheContractArguments)
{
    FakeComponents fake;
    // Held as 16-bit variables and captured by reference, so the commands get their page arguments
    // at the width of their own parameters.
    std::int16_t start = 2, end = 4, page = 3;
    struct Case {
        const char *name;
        std::function<QVariant()> run;
        const char *progId;
        QStringList methods;
        QVariantList args;  ///< of the first call
        QVariant result;
    } cases[] = {
        {"ConvertPDFToImage", [&] { return cmd.ConvertPDFToImage("a.pdf", "a.tif", 2); }, "TiffPdf.Converter",
         {"PDFToImage"}, {"a.pdf", "a.tif", I16(100), I16(100), I16(0), I32(2), I16(0)}, QVariant(true)},
        {"ConverImageToTiff", [&] { return QVariant(cmd.ConverImageToTiff("a.png", "a.tif", 5)); }, "TiffPdf.Converter",
         {"ConvertImageToTiff"}, {"a.png", "a.tif", I32(5)}, QVariant(true)},
        {"UpdatePdfMetaData", [&] { return QVariant(cmd.UpdatePdfMetaData("a.pdf", "pw", "Title=x", "b.pdf")); },
         "PdfInfo.Stamper.1", {"UpdatePDFInfo"}, {"a.pdf", "pw", "Title=x", "b.pdf"}, QVariant(true)},
        {"UpdatePdfMetaData without entries", [&] { return QVariant(cmd.UpdatePdfMetaData("a.pdf", "pw", "", "b.pdf")); },
         "PdfInfo.Stamper.1", {}, {}, QVariant(false)},
        {"GetNoOfPagesFromPDF", [&] { return QVariant(cmd.GetNoOfPagesFromPDF("a.pdf", "secret")); }, "PdfPages.Counter.1",
         {"GetNumberOfPages"}, {"a.pdf", ""}, QVariant(std::int16_t(7))},
        {"GetPdfMetaData", [&] { return QVariant(cmd.GetPdfMetaData("a.pdf", "pw")); }, "PdfInfo.Stamper.1",
         {"UpdatePDFInfo"}, {"a.pdf", "pw"}, QVariant("Title=x")},
        {"AppendFileTiffFile at 0", [&] { return QVariant(cmd.AppendFileTiffFile("a.tif", "b.tif", 0)); },
         "TiffPages.Editor.1", {"AddTIFFPages"}, {"a.tif", I16(0), "b.tif"}, QVariant(true)},
        {"DeleteTiffPage", [&] { return QVariant(cmd.DeleteTiffPage("a.tif", 3)); }, "TiffPages.Editor.1",
         {"DeleteTIFFPages"}, {"a.tif", I16(3)}, QVariant(true)},
        {"Convert_EachTiffToPDFbyOne", [&] { return QVariant(cmd.Convert_EachTiffToPDFbyOne("a.tif", "a.pdf")); },
         "TiffPdf.Converter", {"ConvertTiffToPDF"}, {"a.tif", "a.pdf"}, QVariant(true)},
        {"SplitTiffFiles", [&] { return QVariant(cmd.SplitTiffFiles("/x/s.tif", page, dir.path(), "part")); },
         "TiffPages.Editor.1", {"SplitTIFF"},
         {"/x/s.tif", I16(3), dir.filePath("s./part1.tif"), dir.filePath("s./part2.tif")}, QVariant(true)},
        {"ExtractTIFFpagesbyRange", [&] { return QVariant(cmd.ExtractTIFFpagesbyRange("/x/e.tif", start, end, dir.path())); },
         "TiffPages.Editor.1", {"ExtractPages"}, {"/x/e.tif", I16(2), I16(4), dir.filePath("e.")}, QVariant(true)},
        {"ExtractAllTIFFpages", [&] { return QVariant(cmd.ExtractAllTIFFpages("/x/all.tif", dir.path())); },
         "TiffPages.Editor.1", {"ExtractAllTIFFpages"}, {"/x/all.tif", dir.filePath("all.")}, QVariant(true)},
    };
    // Answers 7 for the page count and a fixed information string for the two-argument
    // UpdatePDFInfo that the metadata read uses; every other call gets true. The count case then
    // expects the 7 as a 16-bit value.
    fake.rec.answer = [](const ComponentRecorder::Call &c) {
        if (c.method == "GetNumberOfPages")
            return CallResult::Value(7);
        if (c.method == "UpdatePDFInfo" && c.args.size() == 2)
            return CallResult::Value(QStringLiteral("Title=x"));
        return CallResult::Value(true);
    };
    // The GetNoOfPagesFromPDF case passes "secret" but expects an empty password in the call, and
    // the metadata update with no entries creates its component yet calls nothing and answers
    // false.
    for (const Case &c : cases) {
        // Cleared for each case, so created and Methods show only what this command did.
        fake.rec.created.clear();
        fake.rec.calls.clear();
        const QVariant result = c.run();
        EXPECT_EQ(result, c.result) << c.name;
        // Exactly one component per command, including the update with no entries, which makes its
        // component before it gives up.
        EXPECT_EQ(fake.rec.created, QStringList{c.progId}) << c.name;
        EXPECT_EQ(fake.rec.Methods(), c.methods) << c.name;
        // A case that expects no call has no first-call arguments to compare.
        if (!c.methods.isEmpty()) {
            EXPECT_TRUE(SameArgs(fake.rec.calls[0].args, c.args)) << c.name;
        }
        // Each command must have released its component by the time it returns, whatever it
        // answered.
        EXPECT_EQ(fake.rec.live, 0) << c.name << ": the component outlived its command";
    }
    // No case here logs anything: a component's true answer is a clean success.
    EXPECT_TRUE(test::ErrorLogLines().isEmpty()) << test::ErrorLogLines().join('\n').toStdString();
}

// Each case leaves out a needed argument or gives an out-of-range page; the command must answer a
// bool false without creating a component, changing the processed count or logging.
TEST_F(TiffPdfCommandsFurtherTest, MissingArgumentsAnswerFalseWithoutAComponent)
{
    FakeComponents fake;
    // Set to a nonzero value so the test can see that none of these early refusals resets or
    // raises the count.
    cmd.FileProccessed = 5;
    struct Case {
        const char *name;
        std::function<QVariant()> run;
    } cases[] = {
        {"ConvertPDFToImage, no image", [&] { return cmd.ConvertPDFToImage("a.pdf", ""); }},
        {"ConvertPDFToImage, no PDF", [&] { return cmd.ConvertPDFToImage("", "a.tif"); }},
        {"ConverImageToTiff", [&] { return QVariant(cmd.ConverImageToTiff("a.png", "", 5)); }},
        {"AppendFileTiffFile at -1", [&] { return QVariant(cmd.AppendFileTiffFile("a.tif", "b.tif", -1)); }},
        {"AppendFileTiffFile, no source", [&] { return QVariant(cmd.AppendFileTiffFile("", "b.tif", 1)); }},
        {"Convert_EachTiffToPDFx", [&] { return QVariant(cmd.Convert_EachTiffToPDFx("")); }},
        {"Convert_EachTiffToPDFbyOne", [&] { return QVariant(cmd.Convert_EachTiffToPDFbyOne("a.tif", "")); }},
    };
    for (const Case &c : cases) {
        const QVariant result = c.run();
        // The result must be a bool variant, ConvertPDFToImage included, whose QVariant return
        // could hold another type.
        EXPECT_EQ(result.metaType(), QMetaType::fromType<bool>()) << c.name;
        EXPECT_FALSE(result.toBool()) << c.name;
    }
    // Not even a creation was attempted: the arguments were refused before any component was asked
    // for.
    EXPECT_TRUE(fake.rec.created.isEmpty());
    EXPECT_EQ(cmd.FileProccessed, 5);
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

// Runs every command twice, once with the component refused and once with every call answering an
// error, and checks the command's failure value and its log entry each time.
TEST_F(TiffPdfCommandsFurtherTest, AComponentThatCannotBeCreatedOrFailsIsLogged)
{
    FakeComponents fake;
    // A 16-bit page argument for the TIFF commands, passed by reference through the lambdas.
    const std::int16_t one = 1;
    struct Case {
        const char *procedure;
        std::function<QVariant()> run;
        QVariant failure;
    } cases[] = {
        {"ConvertPDFToImage", [&] { return cmd.ConvertPDFToImage("a.pdf", "a.tif"); }, QVariant(false)},
        {"ConverImageToTiff", [&] { return QVariant(cmd.ConverImageToTiff("a.png", "a.tif", 0)); }, QVariant(false)},
        {"UpdatePdfMetaData", [&] { return QVariant(cmd.UpdatePdfMetaData("a.pdf", "", "T=x", "b.pdf")); }, QVariant(false)},
        {"GetNoOfPagesFromPDF", [&] { return QVariant(cmd.GetNoOfPagesFromPDF("a.pdf", "")); }, QVariant(std::int16_t(-1))},
        {"GetPdfMetaData", [&] { return QVariant(cmd.GetPdfMetaData("a.pdf", "")); }, QVariant("False")},
        {"AppendFileTiffFile", [&] { return QVariant(cmd.AppendFileTiffFile("a.tif", "b.tif", 1)); }, QVariant(false)},
        {"DeleteTiffPage", [&] { return QVariant(cmd.DeleteTiffPage("a.tif", 1)); }, QVariant(false)},
        {"Convert_EachTiffToPDFbyOne", [&] { return QVariant(cmd.Convert_EachTiffToPDFbyOne("a.tif", "a.pdf")); }, QVariant(false)},
        {"SplitTiffFiles", [&] { return QVariant(cmd.SplitTiffFiles("a.tif", one, dir.path(), "p")); }, QVariant(false)},
        {"ExtractTIFFpagesbyRange", [&] { return QVariant(cmd.ExtractTIFFpagesbyRange("a.tif", one, one, dir.path())); }, QVariant(false)},
        {"ExtractAllTIFFpages", [&] { return QVariant(cmd.ExtractAllTIFFpages("a.tif", dir.path())); }, QVariant(false)},
    };
    // With creation refused, each command answers its own failure value: false for most, -1 for
    // the page count and the string "False" for the metadata read.
    fake.rec.refuseCreation = true;
    for (const Case &c : cases) {
        test::ClearErrorLog();
        EXPECT_EQ(c.run(), c.failure) << c.procedure;
        // The refusal is logged as error 429 under the command's own procedure name.
        EXPECT_TRUE(LoggedFor(c.procedure, "Error 429 (Cannot create the component "))
            << c.procedure << ": " << test::ErrorLogLines().join('\n').toStdString();
    }
    fake.rec.refuseCreation = false;
    // Now the components exist, but every call answers error 1002; its number and text must reach
    // the log unchanged.
    fake.rec.answer = [](const ComponentRecorder::Call &) { return CallResult::Error(1002, "disk on fire"); };
    for (const Case &c : cases) {
        test::ClearErrorLog();
        EXPECT_EQ(c.run(), c.failure) << c.procedure;
        EXPECT_TRUE(LoggedFor(c.procedure, "Error 1002 (disk on fire)")) << c.procedure;
        // A component whose call failed is still released before the command returns.
        EXPECT_EQ(fake.rec.live, 0) << c.procedure;
    }
    // A component's False is the command's False, with nothing logged.
    test::ClearErrorLog();
    // A plain False from the component is no error: the command answers false and the log stays
    // empty.
    fake.rec.answer = [](const ComponentRecorder::Call &) { return CallResult::Value(false); };
    EXPECT_FALSE(cmd.DeleteTiffPage("a.tif", 1));
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

// Watches the TIFF combine with fake merges for one to five records, checking the inputs and
// output of each merge, which temporaries exist at each call, the final copy and the progress
// values.
TEST_F(TiffPdfCommandsFurtherTest, CombineOrderTiffAlternatesTemporaryFilesOfItsOwn)
{
    FakeComponents fake;
    // The fake merge writes its output, so the command's deletions and final copy can be watched.
    QStringList seenAtCall;
    // Takes the list of temporaries before writing, then writes into the output a text naming both
    // inputs, so a merge of r1.tif and r2.tif leaves "r1.tif+r2.tif".
    fake.rec.answer = [&](const ComponentRecorder::Call &c) {
        seenAtCall << TemporariesNow().join(',');
        QFile out(c.args[2].toString());
        out.open(QIODevice::WriteOnly);
        out.write((QFileInfo(c.args[0].toString()).fileName() + "+" + QFileInfo(c.args[1].toString()).fileName()).toUtf8());
        return CallResult::Value(true);
    };
    // One record is the edge: no merge is called and no output is written, though the command
    // answers true.
    for (int records = 1; records <= 5; ++records) {
        SCOPED_TRACE(records);
        fake.rec.calls.clear();
        seenAtCall.clear();
        TiffPdfCommands combine;
        combine.FileNameToSave = dir.filePath(QStringLiteral("out%1.tif").arg(records));
        for (int i = 1; i <= records; ++i)
            combine.colOrderedData.push_back(RecordOf(QStringLiteral("/d/r%1.tif").arg(i)));
        FakeDialog dialog;
        combine.SetProgress(&dialog);
        ASSERT_TRUE(combine.CombineOrderTiff());
        // N records need N - 1 merges: the first two records, then each later record added to the
        // result so far.
        ASSERT_EQ(fake.rec.calls.size(), std::size_t(records - 1));
        // Merge k reads what merge k - 1 wrote and writes a new file of this run, into the second
        // role, then the first, and so on; before it, the file its input replaced is gone.
        QString previous = "/d/r1.tif", lastInput;
        // Merge k adds record k + 2 to the previous result and writes into the storage folder, in
        // role 2 when k is even and role 1 when it is odd; with four records: r1 and r2 into role
        // 2, then role 1, then role 2 again.
        for (int k = 0; k < records - 1; ++k) {
            const QVariantList &args = fake.rec.calls[k].args;
            const QString output = args[2].toString();
            EXPECT_EQ(args[0].toString(), previous) << "merge " << k;
            EXPECT_EQ(args[1].toString(), QStringLiteral("/d/r%1.tif").arg(k + 2)) << "merge " << k;
            EXPECT_EQ(QFileInfo(output).absolutePath(), QFileInfo(test::StorageFolder()).absoluteFilePath()) << "merge " << k;
            EXPECT_TRUE(IsTemporaryOfPid(QFileInfo(output).fileName(), k % 2 == 0 ? 2 : 1, ::getpid()))
                << "merge " << k << ": " << output.toStdString();
            // The output temporary already exists when the merge is called, so the command creates
            // it beforehand; from the second merge on the previous result is also there, and the
            // one from two merges back is already deleted.
            QStringList expected{QFileInfo(output).fileName()};
            if (k > 0)
                expected << QFileInfo(previous).fileName();
            expected.sort();
            EXPECT_EQ(seenAtCall[k], expected.join(',')) << "merge " << k;
            // lastInput takes the input of this merge and previous becomes its output; after the
            // loop lastInput names what the last merge read, which is r1.tif when there was only
            // one merge.
            lastInput = std::exchange(previous, output);
        }
        EXPECT_EQ(QFile::exists(combine.FileNameToSave), records > 1);
        if (records > 1) {
            // The final file holds the last merge's text: with two records "r1.tif+r2.tif", with
            // more the name of the last input temporary followed by "+r<N>.tif".
            EXPECT_EQ(test::FileBytes(combine.FileNameToSave), QFileInfo(lastInput).fileName().toUtf8() + "+r" + QByteArray::number(records) + ".tif");
        }
        // One progress value per record, counted from 1, then a closing 0; with a single record
        // that is 1 then 0.
        std::vector<std::int32_t> progress;
        for (int i = 1; i <= records; ++i)
            progress.push_back(i);
        progress.push_back(0);
        EXPECT_EQ(dialog.values, progress);
        // The processed count equals the record count, the single record included.
        EXPECT_EQ(combine.FileProccessed, records);
        // No temporary of the run is left, whatever the record count.
        EXPECT_EQ(TemporariesNow(), QStringList{});
    }
}

// Merges three real TIFF files, then shows that a damaged input, a single record and a missing
// output name each end with no output written.
TEST_F(TiffPdfCommandsFurtherTest, CombineOrderTiffMergesRealFilesOrWritesNothing)
{
    const QString a = MakeTiffWidths(dir.filePath("a.tif"), {11, 12});
    const QString b = MakeTiffWidths(dir.filePath("b.tif"), {21});
    const QString c = MakeTiffWidths(dir.filePath("c.tif"), {31, 32});
    cmd.colOrderedData = {RecordOf(a), RecordOf(b), RecordOf(c)};
    cmd.FileNameToSave = dir.filePath("out.tif");
    ASSERT_TRUE(cmd.CombineOrderTiff()) << test::ErrorLogLines().join('\n').toStdString();
    // The page widths give the order: a's 11 and 12, b's 21, c's 31 and 32, each input's pages
    // kept together in record order.
    EXPECT_EQ(TiffPageWidths(cmd.FileNameToSave), (QList<int>{11, 12, 21, 31, 32}));
    EXPECT_EQ(cmd.FileProccessed, 3);

    // A damaged third document: False, logged, the old output kept, no temporary file left.
    const QString damaged = dir.createFile("damaged.tif", QByteArray("II*\0", 4) + "broken");
    const QString existing = dir.createFile("existing.tif", "OLD");
    TiffPdfCommands broken;
    broken.colOrderedData = {RecordOf(a), RecordOf(b), RecordOf(damaged)};
    broken.FileNameToSave = existing;
    EXPECT_FALSE(broken.CombineOrderTiff());
    EXPECT_TRUE(LoggedFor("CombineOrderTiff", "damaged.tif"));
    EXPECT_EQ(test::FileBytes(existing), "OLD");
    // The count stops at the two records taken before the damaged one.
    EXPECT_EQ(broken.FileProccessed, 2);
    EXPECT_EQ(TemporariesNow(), QStringList{});

    // The fixed temporary name of earlier versions never becomes the output of a one-record run,
    // and goes.
    MakeTiffWidths(TempMerge(2), {99});
    TiffPdfCommands single;
    single.colOrderedData = {RecordOf(a)};
    single.FileNameToSave = dir.filePath("single.tif");
    EXPECT_TRUE(single.CombineOrderTiff());
    // A single record writes no output, even though the command answers true.
    EXPECT_FALSE(QFile::exists(single.FileNameToSave));
    EXPECT_EQ(TemporariesNow(), QStringList{});

    TiffPdfCommands unnamed;
    unnamed.colOrderedData = {RecordOf(a), RecordOf(b)};
    unnamed.FileProccessed = 4;
    // With no output name the combine refuses and resets the processed count from 4 to 0.
    EXPECT_FALSE(unnamed.CombineOrderTiff());
    EXPECT_EQ(unnamed.FileProccessed, 0);
}

// The TIFF split and extract commands write into a folder named after the source with its
// extension cut but its dot kept, and make only that one folder level.
TEST_F(TiffPdfCommandsFurtherTest, TiffCommandsWorkInAFolderNamedAfterTheSource)
{
    const QString out = dir.createFolder("out");
    const QString dotted = MakeTiffWidths(dir.filePath("a.b.tif"), {11, 12, 13});
    const QString plain = MakeTiffWidths(dir.filePath("plain"), {11, 12, 13});
    // 16-bit variables, passed by reference, at the width the TIFF commands take.
    std::int16_t page = 1, first = 2, last = 3;

    // "a.b.tif" gives the folder "a.b.": splitting after page 1 puts page 1 in part1.tif and pages
    // 2 and 3 in part2.tif.
    EXPECT_TRUE(cmd.SplitTiffFiles(dotted, page, out, "part"));
    EXPECT_EQ(TiffPageWidths(out + "/a.b./part1.tif"), (QList<int>{11}));
    EXPECT_EQ(TiffPageWidths(out + "/a.b./part2.tif"), (QList<int>{12, 13}));
    EXPECT_TRUE(cmd.SplitTiffFiles(plain, page, out, "p"));  // no dot: straight into the output folder
    EXPECT_EQ(TiffPageWidths(out + "/p2.tif"), (QList<int>{12, 13}));

    // One folder level is made, no more.
    EXPECT_FALSE(cmd.ExtractTIFFpagesbyRange(dotted, first, last, out + "/x"));
    // The output folder x does not exist, and the command does not create it: it makes only the
    // source-named folder inside a folder that is already there.
    EXPECT_FALSE(QFileInfo(out + "/x").exists());
    // The log names the folder it could not make, x/a.b.
    EXPECT_TRUE(LoggedFor("ExtractTIFFpagesbyRange", "x/a.b."));
    test::ClearErrorLog();

    // With x in place the extract works; its pages are named from the stem without the trailing
    // dot, so pages 2 and 3 become a.b_2.tif and a.b_3.tif.
    QDir().mkdir(out + "/x");
    EXPECT_TRUE(cmd.ExtractTIFFpagesbyRange(dotted, first, last, out + "/x"));
    EXPECT_EQ(FolderEntries(out + "/x/a.b."), (QStringList{"a.b_2.tif", "a.b_3.tif"}));
    // A source with no dot gets no folder of its own: its pages go straight into x, named
    // plain_1.tif to plain_3.tif.
    EXPECT_TRUE(cmd.ExtractAllTIFFpages(plain, out + "/x"));
    EXPECT_TRUE(QFile::exists(out + "/x/plain_3.tif"));

    // Splitting after the last page of three leaves nothing for a second part: the command fails,
    // logs why and writes no part.
    const std::int16_t tooFar = 3;
    EXPECT_FALSE(cmd.SplitTiffFiles(dotted, tooFar, out, "q"));
    EXPECT_TRUE(LoggedFor("SplitTiffFiles", "cannot split after page 3"));
    EXPECT_FALSE(QFile::exists(out + "/a.b./q1.tif"));
}

// The PDF split names its folder with the source's name cut before the last dot, so
// "annual.final.pdf" writes into "annual.final".
TEST_F(TiffPdfCommandsFurtherTest, SplitPdfFilesWritesIntoAFolderNamedAfterTheSource)
{
    const QString out = dir.createFolder("out");
    const QString src = MakeTaggedPdf(dir.path(), "annual.final", 3);
    // An empty range gives one output per page, numbered from 1.
    EXPECT_TRUE(cmd.SplitPDFFiles(src, "", out, "part"));
    EXPECT_EQ(FolderEntries(out + "/annual.final"), (QStringList{"part_1.pdf", "part_2.pdf", "part_3.pdf"}));
    EXPECT_EQ(PageMarkers(out + "/annual.final/part_2.pdf"), Markers("annual.final", {2}));

    // In a range a semicolon separates outputs and a dash spans pages: "1-2;3" gives r_1.pdf with
    // pages 1 and 2 and r_2.pdf with page 3.
    EXPECT_TRUE(cmd.SplitPDFFiles(src, "1-2;3", out, "r"));
    EXPECT_EQ(PageMarkers(out + "/annual.final/r_1.pdf"), Markers("annual.final", {1, 2}));
    EXPECT_EQ(PageMarkers(out + "/annual.final/r_2.pdf"), Markers("annual.final", {3}));

    struct Case {
        const char *name;
        QString source, range, reasonPart;
    } cases[] = {
        {"damaged source", dir.createFile("broken.pdf", "%PDF-1.4\nxx"), "", "broken.pdf"},
        {"range past the end", src, "4", "past the end"},
        {"name without a dot", dir.createFile("nodot", "x"), "", "has no extension"},
    };
    // Each failure is logged with a piece of its reason: the damaged file's name, "past the end",
    // or the missing extension.
    for (const Case &c : cases) {
        test::ClearErrorLog();
        EXPECT_FALSE(cmd.SplitPDFFiles(c.source, c.range, out, "z")) << c.name;
        EXPECT_TRUE(LoggedFor("SplitPDFFiles", c.reasonPart)) << c.name << ": " << test::ErrorLogLines().join('\n').toStdString();
    }
    // Only the folder of the good source remains: the failed runs made no folder and added no file
    // to it.
    EXPECT_EQ(FolderEntries(out), QStringList{"annual.final"});  // no folder for the damaged source
    EXPECT_FALSE(QFile::exists(out + "/annual.final/z_1.pdf"));
}

// Runs the conversions, the information read and write, the page count and the TIFF page edits on
// real files, and checks their failure values and log entries on a damaged PDF and on a page too
// large to render.
TEST_F(TiffPdfCommandsFurtherTest, ConversionsAndInformationOnRealFiles)
{
    const QString pdf = MakeTaggedPdf(dir.path(), "doc", 2);
    ASSERT_EQ(cmd.ConvertPDFToImage(pdf, dir.filePath("doc.tif"), 1), QVariant(true));
    EXPECT_EQ(TiffPageWidths(dir.filePath("doc.tif")), (QList<int>{850, 850}));  // 8.5 inches at 100 dpi

    // Information entries are separated by newlines; they are read back as Author then Title, not
    // in the order written.
    ASSERT_TRUE(cmd.UpdatePdfMetaData(pdf, "", "Title=Plan\nAuthor=Me", dir.filePath("meta.pdf")));
    EXPECT_EQ(cmd.GetPdfMetaData(dir.filePath("meta.pdf"), ""), "Author=Me\nTitle=Plan");
    EXPECT_EQ(cmd.GetNoOfPagesFromPDF(dir.filePath("meta.pdf"), ""), 2);

    const QString damaged = dir.createFile("damaged.pdf", "%PDF-1.4\ngarbage");
    // The failure values of the readers on a damaged file: "False" for the information and -1 for
    // the page count.
    EXPECT_EQ(cmd.GetPdfMetaData(damaged, ""), "False");
    EXPECT_EQ(cmd.GetNoOfPagesFromPDF(damaged, ""), -1);
    EXPECT_EQ(cmd.ConvertPDFToImage(damaged, dir.filePath("bad.tif")), QVariant(false));
    for (const char *procedure : {"GetPdfMetaData", "GetNoOfPagesFromPDF", "ConvertPDFToImage"})
        EXPECT_TRUE(LoggedFor(procedure, "damaged.pdf")) << procedure;
    // A page that would take the machine's memory stops at the render child's limit (the guard ends
    // the child should that limit fail).
    {
        // The guard is given a size threshold and a time; the test expects it never to act, so the
        // command's own memory limit is what ended the render.
        test::RenderChildKiller guard(test::RenderChildKiller::LargerThan(3L << 20), 30);
        EXPECT_EQ(cmd.ConvertPDFToImage(test::MakeBottomlessPdf(dir.filePath("deep.pdf")), dir.filePath("deep.tif")), QVariant(false));
        EXPECT_FALSE(guard.Killed());
    }
    // The log names the file and the page, and states the limit the render child ran under.
    EXPECT_TRUE(LoggedFor("ConvertPDFToImage", "deep.pdf: rendering page 1 needed more than the 2048 MB of memory"))
        << test::ErrorLogLines().join('\n').toStdString();
    // A failed render leaves no partial TIFF.
    EXPECT_FALSE(QFile::exists(dir.filePath("deep.tif")));

    // The password is not handed to the counter.
    test::PdfSpec locked;
    locked.userPassword = "u";
    locked.ownerPassword = "o";
    // The count is -1 even with the right user password, since the command hands the counter an
    // empty password, as the first test checks.
    EXPECT_EQ(cmd.GetNoOfPagesFromPDF(test::MakePdf(dir.filePath("locked.pdf"), locked), "u"), -1);

    const QString tiff = MakeTiffWidths(dir.filePath("t.tif"), {11, 12});
    // Adding the file to itself after page 1 puts its two pages between the old first and second:
    // 11, then 11 and 12, then 12.
    EXPECT_TRUE(cmd.AppendFileTiffFile(tiff, tiff, 1));
    EXPECT_EQ(TiffPageWidths(tiff), (QList<int>{11, 11, 12, 12}));
    // Page 4 is the last, so the widths lose their final 12.
    EXPECT_TRUE(cmd.DeleteTiffPage(tiff, 4));
    EXPECT_EQ(TiffPageWidths(tiff), (QList<int>{11, 11, 12}));
    EXPECT_TRUE(cmd.ConverImageToTiff(dir.filePath("doc.tif"), dir.filePath("g4.tif"), 4));
    EXPECT_TRUE(cmd.Convert_EachTiffToPDFbyOne(tiff, dir.filePath("t.pdf")));
    // The three-page TIFF becomes one PDF of three pages.
    EXPECT_EQ(test::QpdfPageCount(dir.filePath("t.pdf")), 3);
}

// Convert_EachTiffToPDFx writes one PDF per record into the given folder, named by the source's
// name up to its first dot plus ".Pdf", so a name with two dots keeps only the part before the
// first.
TEST_F(TiffPdfCommandsFurtherTest, EachTiffBecomesAPdfNamedUpToItsFirstDot)
{
    const QString out = dir.createFolder("out");
    const QString a = MakeTiffWidths(dir.filePath("scan.2024.tif"), {11});
    const QString b = MakeTiffWidths(dir.filePath("b.tif"), {11, 12});
    const QString noDot = MakeTiffWidths(dir.filePath("nodot"), {11});
    cmd.colOrderedData = {RecordOf(a), RecordOf(b)};
    ASSERT_TRUE(cmd.Convert_EachTiffToPDFx(out));
    EXPECT_EQ(FolderEntries(out), (QStringList{"b.Pdf", "scan.Pdf"}));
    // The two pages of b.tif stay together in b.Pdf.
    EXPECT_EQ(test::QpdfPageCount(out + "/b.Pdf"), 2);
    EXPECT_EQ(cmd.FileProccessed, 2);

    cmd.colOrderedData.push_back(RecordOf(noDot));
    // A third record with no dot fails the run; the count again reaches only the two records
    // converted before it.
    EXPECT_FALSE(cmd.Convert_EachTiffToPDFx(out));
    EXPECT_EQ(cmd.FileProccessed, 2);
    EXPECT_TRUE(LoggedFor("Convert_EachTiffToPDFx", "nodot"));
}

// FileExists is true for a file and for a link to one, and false for a broken link, a folder, a
// missing path and an empty string.
TEST_F(TiffPdfCommandsFurtherTest, FileExistsOnlyForRegularFiles)
{
    const QString file = dir.createFile("a.tif", "x");
    QFile::link(file, dir.filePath("link.tif"));
    QFile::link(dir.filePath("gone"), dir.filePath("dangling.tif"));
    struct Case {
        QString path;
        bool exists;
    } cases[] = {{file, true}, {dir.filePath("link.tif"), true}, {dir.filePath("dangling.tif"), false},
                 {dir.path(), false}, {dir.filePath("gone.tif"), false}, {"", false}};
    for (const Case &c : cases)
        EXPECT_EQ(cmd.FileExists(c.path), c.exists) << c.path.toStdString();
}

// Every command that writes a file, on a disk that fills part way through its output: the command
// answers False and logs why, the file it would have replaced keeps every byte, nothing new shows in
// the folder, and the space the failed output took is free again (no unnamed file left open).
TEST_F(TiffPdfCommandsFurtherTest, AFullDiskFailsEveryWriterAndLeavesTheFolderAsItWas)
{
    if (test::RanOnSmallDisk(12 << 20))
        return;
    const QString disk = test::SmallDisk();
    // Inputs lie elsewhere; each page is about 1.5 MB that no compression shrinks.
    const QString pdf = test::MakeNoisePdf(dir.path(), "scan", 3, 700, 700);
    const QString png = test::WriteBytes(dir.filePath("noise.png"), {});
    ASSERT_TRUE(test::NoiseImage(700, 700, 1).save(png, "png"));
    const QString tiff = test::MakeTiffOf(dir.filePath("pages.tif"), {test::NoiseImage(700, 700, 2), test::NoiseImage(700, 700, 3)});
    // 64 KB of noise stands in as the old file where the command does not edit its own input.
    const QByteArray old = test::NoiseBytes(64 * 1024, 9);

    struct Case {
        const char *name;
        const char *procedure;
        QStringList folders;  ///< made in the case's folder first
        QString replaced;     ///< the old file an output would replace, relative to the case's folder
        std::function<bool(const QString &folder)> run;
        bool targetIsInput = false;  ///< the replaced file is the command's own input: a copy of pages.tif
        /// Space left for the outputs; where there are several, the first fits and a later one does not.
        long long room = 1 << 20;
    };
    // Commands that write several files get 2 MB of room so the first output fits and a later one
    // does not; the rest keep the default 1 MB, less than their single output takes.
    const std::vector<Case> cases = {
        {"split of a PDF", "SplitPDFFiles", {"scan"}, "scan/part_1.pdf",
         [&](const QString &f) { return cmd.SplitPDFFiles(pdf, "", f, "part"); }, false, 2 << 20},
        {"metadata", "UpdatePdfMetaData", {}, "out.pdf",
         [&](const QString &f) { return cmd.UpdatePdfMetaData(pdf, "", "Title=Full", f + "/out.pdf"); }},
        {"PDF pages to PNG files", "ConvertPDFToImage", {}, "out_1.png",
         [&](const QString &f) { return cmd.ConvertPDFToImage(pdf, f + "/out.png").toBool(); }, false, 2 << 20},
        {"PDF to a multi-page TIFF", "ConvertPDFToImage", {}, "out.tif",
         [&](const QString &f) { return cmd.ConvertPDFToImage(pdf, f + "/out.tif").toBool(); }},
        {"image to TIFF", "ConverImageToTiff", {}, "out.tif",
         [&](const QString &f) { return cmd.ConverImageToTiff(png, f + "/out.tif", 1); }},
        {"TIFF to PDF", "Convert_EachTiffToPDFbyOne", {}, "out.pdf",
         [&](const QString &f) { return cmd.Convert_EachTiffToPDFbyOne(tiff, f + "/out.pdf"); }},
        {"pages added to a TIFF", "AppendFileTiffFile", {}, "target.tif",
         [&](const QString &f) { return cmd.AppendFileTiffFile(f + "/target.tif", tiff, 1); }, true},
        {"a page deleted from a TIFF", "DeleteTiffPage", {}, "target.tif",
         [&](const QString &f) { return cmd.DeleteTiffPage(f + "/target.tif", 2); }, true},
        {"split of a TIFF", "SplitTiffFiles", {"pages."}, "pages./part1.tif",
         [&](const QString &f) { return cmd.SplitTiffFiles(tiff, 1, f, "part"); }, false, 2 << 20},
        {"TIFF pages extracted", "ExtractAllTIFFpages", {"pages."}, "pages./pages_2.tif",
         [&](const QString &f) { return cmd.ExtractAllTIFFpages(tiff, f); }, false, 2 << 20},
        {"TIFF combine, copied to its output", "CombineOrderTiff", {}, "out.tif",
         [&](const QString &f) {
             TiffPdfCommands combine;
             combine.colOrderedData = {test::RecordOf(tiff), test::RecordOf(tiff)};
             combine.FileNameToSave = f + "/out.tif";
             return combine.CombineOrderTiff();
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        test::ClearErrorLog();
        const QString folder = disk + QStringLiteral("/case%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &sub : c.folders)
            ASSERT_TRUE(QDir(folder).mkpath(sub));
        const QString replaced = folder + "/" + c.replaced;
        // An editing command's target is a copy of pages.tif, its own input; for the rest the old
        // file is written atomically from the noise bytes.
        ASSERT_TRUE(c.targetIsInput ? QFile::copy(tiff, replaced) : WriteFileAtomically(replaced, old).ok);
        const QByteArray before = test::FileBytes(replaced);
        // The ballast takes all free space but the room: with 40 MB free and 1 MB room it holds 39
        // MB, leaving 1 MB for the output.
        ASSERT_TRUE(WriteFileAtomically(folder + "/ballast", QByteArray(test::FreeBytes(disk) - c.room, 'b')).ok);
        // The folder and each subfolder are listed before the run, so any file or temporary the
        // failed run leaves shows as a difference.
        const QStringList entries = test::FolderEntries(folder);
        QStringList subEntries;
        for (const QString &sub : c.folders)
            subEntries << test::FolderEntries(folder + "/" + sub);
        // Free space after the ballast; the failed run must leave exactly this much, so nothing it
        // wrote still takes room.
        const long long free = test::FreeBytes(disk);

        EXPECT_FALSE(c.run(folder));
        // Each command must pass the system's own reason, "No space left on device", into its log
        // entry.
        EXPECT_TRUE(LoggedFor(c.procedure, "No space left on device")) << test::ErrorLogLines().join('\n').toStdString();
        EXPECT_EQ(test::FileBytes(replaced), before) << "the old file was changed";
        EXPECT_EQ(test::FolderEntries(folder), entries);
        QStringList subEntriesAfter;
        for (const QString &sub : c.folders)
            subEntriesAfter << test::FolderEntries(folder + "/" + sub);
        EXPECT_EQ(subEntriesAfter, subEntries);
        EXPECT_EQ(test::FreeBytes(disk), free) << "a failed output still takes space";
        // Removing the case folder takes its ballast with it, so the next case finds the disk's
        // full room again.
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

namespace {

/// Every entry under root (folders marked "<folder>"), with a file's bytes, by path relative to root;
/// what lies in `except` is left out.
std::map<QString, QByteArray> Snapshot(const QString &root, const QString &except = QString())
{
    // Ordered by relative path, so two snapshots compare entry by entry with ==.
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A path is skipped when it is except or lies below it; the added "/" keeps a sibling such
        // as "chosen2" from being skipped along with "chosen".
        if (!except.isEmpty() && (path == except || path.startsWith(except + '/')))
            continue;
        // A folder is recorded as "<folder>", a file by all its bytes, so any changed byte outside
        // the chosen folder shows as a difference.
        entries[QDir(root).relativeFilePath(path)] = it.fileInfo().isDir() ? QByteArray("<folder>") : test::FileBytes(path);
    }
    return entries;
}

// The entry names in map order, which is sorted, for comparison with a sorted expected list.
QStringList Names(const std::map<QString, QByteArray> &entries)
{
    QStringList names;
    for (const auto &[name, bytes] : entries)
        names << name;
    return names;
}

}  // namespace

// Source names made of dots, leading dashes or backslashes must not lead any output out of the
// chosen folder, and a name part that holds a slash must be refused.
TEST_F(TiffPdfCommandsFurtherTest, HostileSourceNamesKeepEveryOutputInsideTheChosenFolder)
{
    const QString parent = dir.createFolder("parent");
    const QString chosen = dir.createFolder("parent/chosen");
    // What an output that escaped into the parent would replace first.
    for (const char *name : {"part_1.pdf", "part1.tif", "pg1.png"})
        dir.createFile(QStringLiteral("parent/") + name, "sentinel");
    const QString sources = dir.createFolder("sources");
    const QString pdf = MakeTaggedPdf(dir.path(), "tagged", 2);
    const QString tiff = MakeTiffWidths(dir.filePath("pages.tif"), {11, 12});
    // Used by the image export cases, in which its last argument picks the image type; 3 gives PNG
    // files here.
    ApPdfToImage pdf2img;

    // Sources "<stem>.pdf" and "<stem>.tif". The PDF split names its folder with the name cut before
    // its last dot, the other commands with the dot kept; empty: the chosen folder itself.
    struct Case {
        // cutBefore is the folder the PDF split should write into, dotKept that of the other
        // commands; a name that would be "." or ".." gets a leading underscore, so stem ".." gives
        // "_.." for the split and "..." for the rest.
        QString stem, cutBefore, dotKept;
    } cases[] = {
        {"report", "report", "report."},  // a usual name keeps its folder
        {"..", "_..", "..."},             // "...pdf"
        {".", "_.", "_.."},               // "..pdf"
        {"", "", "_."},                   // ".pdf"
        {"...", "...", "...."},           // "....pdf": dots, but no name that leads elsewhere
        {"-x", "-x", "-x."},
        {"..\\..\\x", "..\\..\\x", "..\\..\\x."},  // a backslash is no separator here
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stem.toStdString());
        // The same two-page PDF and two-page TIFF, copied under this row's stem.
        const QString srcPdf = sources + "/" + c.stem + ".pdf", srcTiff = sources + "/" + c.stem + ".tif";
        ASSERT_TRUE(QFile::copy(pdf, srcPdf) && QFile::copy(tiff, srcTiff));
        // Prefixes each name with the folder, or leaves the names as they are when the folder is
        // empty, which means the chosen folder itself.
        auto in = [](const QString &folder, QStringList names) {
            for (QString &name : names)
                name = folder.isEmpty() ? name : folder + "/" + name;
            return names;
        };
        const std::int16_t one = 1, two = 2;
        struct Command {
            const char *name;
            std::function<bool()> run;
            QStringList written;  ///< relative to the chosen folder (its folder listed first)
        } commands[] = {
            {"split of a PDF", [&] { return cmd.SplitPDFFiles(srcPdf, "", chosen, "part"); },
             (c.cutBefore.isEmpty() ? QStringList{} : QStringList{c.cutBefore}) + in(c.cutBefore, {"part_1.pdf", "part_2.pdf"})},
            {"split of a TIFF", [&] { return cmd.SplitTiffFiles(srcTiff, one, chosen, "part"); },
             QStringList{c.dotKept} + in(c.dotKept, {"part1.tif", "part2.tif"})},
            {"TIFF pages by range", [&] { return cmd.ExtractTIFFpagesbyRange(srcTiff, two, two, chosen); },
             QStringList{c.dotKept} + in(c.dotKept, {c.stem + "_2.tif"})},
            {"every TIFF page", [&] { return cmd.ExtractAllTIFFpages(srcTiff, chosen); },
             QStringList{c.dotKept} + in(c.dotKept, {c.stem + "_1.tif", c.stem + "_2.tif"})},
            {"PDF pages to images", [&] { return pdf2img.ConvertPDFToImage(srcPdf, chosen, 1, "pg", 3); },
             QStringList{c.dotKept} + in(c.dotKept, {"pg1.png"})},
        };
        for (const Command &command : commands) {
            SCOPED_TRACE(command.name);
            test::ClearErrorLog();
            // Everything in the temporary folder outside chosen, taken before the run; it must be
            // the same afterwards.
            const auto outside = Snapshot(dir.path(), chosen);
            ASSERT_TRUE(command.run()) << test::ErrorLogLines().join('\n').toStdString();
            QStringList written = command.written;
            written.sort();
            // The chosen folder holds exactly the listed folder and files, nothing more.
            EXPECT_EQ(Names(Snapshot(chosen)), written);
            EXPECT_TRUE(Snapshot(dir.path(), chosen) == outside) << "something outside the chosen folder changed";
            // The chosen folder is emptied before the next command, so each command's output is
            // checked alone.
            ASSERT_TRUE(QDir(chosen).removeRecursively() && QDir().mkdir(chosen));
        }
    }

    // The file-name part a caller gives the outputs cannot lead out either: such a run fails and
    // leaves no folder.
    const std::int16_t one = 1;
    // Commands given an output name part with a slash in it: each must fail, log the refusal under
    // its own class module and leave the chosen folder empty.
    struct Refused {
        const char *name;
        std::function<bool()> run;
        const char *procedure, *closingPiece;
    } refused[] = {
        {"split of a PDF", [&] { return cmd.SplitPDFFiles(pdf, "", chosen, "../../part"); }, "SplitPDFFiles",
         " of Class Module TiffPdfCommands at time"},
        {"split of a TIFF", [&] { return cmd.SplitTiffFiles(tiff, one, chosen, "../../part"); }, "SplitTiffFiles",
         " of Class Module TiffPdfCommands at time"},
        {"PDF pages to images", [&] { return pdf2img.ConvertPDFToImage(pdf, chosen, 1, "../../pg", 3); }, "ConvertPDFToImage",
         " of Class Module ApPdfToImage at time"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        test::ClearErrorLog();
        const auto outside = Snapshot(dir.path(), chosen);
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(test::LoggedFor(r.procedure, r.closingPiece, "holds a \"/\"")) << test::ErrorLogLines().join('\n').toStdString();
        // Not even the source-named folder was made before the refusal.
        EXPECT_EQ(FolderEntries(chosen), QStringList{});
        EXPECT_TRUE(Snapshot(dir.path(), chosen) == outside);
    }
}

// A failed run removes a folder it made and leaves everything else: a folder that was there before
// stays, and a run that stops part way keeps the outputs it finished.
TEST_F(TiffPdfCommandsFurtherTest, AFailedRunRemovesTheFolderItMadeAndNothingElse)
{
    if (test::RanOnSmallDisk(12 << 20))
        return;
    const QString disk = test::SmallDisk();
    // Inputs lie elsewhere; a noise page is about 1.5 MB that no compression shrinks.
    const QString pdf = MakeTaggedPdf(dir.path(), "doc", 3);
    const QString noisePdf = test::MakeNoisePdf(dir.path(), "scan", 3, 700, 700);
    const QString tiff = MakeTiffWidths(dir.filePath("pages.tif"), {11, 12});
    const QString noiseTiff =
        test::MakeTiffOf(dir.filePath("noise.tif"), {test::NoiseImage(700, 700, 2), test::NoiseImage(700, 700, 3)});
    const QString damagedTiff = dir.createFile("damaged.tif", QByteArray("II*\0", 4) + "broken");
    ApPdfToImage pdf2img;
    // 16-bit page arguments for the TIFF commands; five lies past the two-page TIFF's end.
    const std::int16_t one = 1, two = 2, five = 5;

    struct Case {
        const char *name;
        QString folder;  ///< the folder the command names after its source, in the case's folder
        std::function<bool(const QString &out)> run;
        long long room = -1;              ///< space left for the outputs; -1: all the disk has
        bool folderWasThere = false;      ///< the folder exists, empty, before the run
        std::optional<QStringList> left;  ///< what the folder holds afterwards; nullopt: no folder
    };
    // The last two rows keep their folder: one that existed before the run stays, empty, and the
    // export asked for a fourth page of three keeps the three pages it wrote.
    const std::vector<Case> cases = {
        {"PDF split, a range past the end", "doc", [&](const QString &o) { return cmd.SplitPDFFiles(pdf, "4", o, "part"); }},
        {"PDF split on a full disk", "scan", [&](const QString &o) { return cmd.SplitPDFFiles(noisePdf, "", o, "part"); }, 2 << 20},
        {"TIFF split after the last page", "pages.", [&](const QString &o) { return cmd.SplitTiffFiles(tiff, two, o, "part"); }},
        {"TIFF split on a full disk", "noise.", [&](const QString &o) { return cmd.SplitTiffFiles(noiseTiff, one, o, "part"); },
         2 << 20},
        {"TIFF pages past the end", "pages.", [&](const QString &o) { return cmd.ExtractTIFFpagesbyRange(tiff, two, five, o); }},
        {"pages of a damaged TIFF", "damaged.", [&](const QString &o) { return cmd.ExtractAllTIFFpages(damagedTiff, o); }},
        {"PDF pages, an unknown image type", "doc.", [&](const QString &o) { return pdf2img.ConvertPDFToImage(pdf, o, 1, "p", 9); }},
        {"PDF split into a folder that was there", "doc", [&](const QString &o) { return cmd.SplitPDFFiles(pdf, "4", o, "part"); },
         -1, true, QStringList{}},
        {"PDF pages, the fourth of three", "doc.", [&](const QString &o) { return pdf2img.ConvertPDFToImage(pdf, o, 4, "p", 3); },
         -1, false, QStringList{"p1.png", "p2.png", "p3.png"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        test::ClearErrorLog();
        const QString out = disk + QStringLiteral("/case%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(out));
        if (c.folderWasThere) {
            ASSERT_TRUE(QDir(out).mkdir(c.folder));
        }
        if (c.room >= 0) {
            // The ballast leaves only the case's room free, so the run fails for want of space,
            // not because of its arguments.
            ASSERT_TRUE(WriteFileAtomically(out + "/ballast", QByteArray(test::FreeBytes(disk) - c.room, 'b')).ok);
        }
        const QStringList before = FolderEntries(out);

        EXPECT_FALSE(c.run(out));
        EXPECT_FALSE(test::ErrorLogLines().isEmpty());
        QStringList expected = before;
        // The folder joins the expected listing only when it is left afterwards and was not there
        // before; a folder that existed is already in before.
        if (c.left && !c.folderWasThere)
            expected << c.folder;
        expected.sort();
        EXPECT_EQ(FolderEntries(out), expected);
        if (c.left) {
            // The kept folder holds exactly what the case lists.
            EXPECT_EQ(FolderEntries(out + "/" + c.folder), *c.left);
        }
        ASSERT_TRUE(QDir(out).removeRecursively());
    }
}

namespace {

// A TIFF combine run by a child process of the test: "<storage folder>\n<output>\n<input>\n...".
constexpr char kCombineChild[] = "FOLVANE_TEST_TIFF_COMBINE";

/// Tells the parent each record done ("@@record <n>" on stdout) and goes on at its word (a line
/// on stdin), so the parent can hold runs in step or kill one at a known point.
class SteppedProgress : public CombineProgress {
public:
    // Progress value 0 closes the run and passes without waiting; every other value is printed to
    // the parent, and the child waits for a line back before its next record.
    void SetProgressValue(std::int32_t value) override
    {
        if (value == 0)
            return;
        std::printf("@@record %d\n", value);
        std::fflush(stdout);
        char line[16];
        // Without a line from the parent the child ends at once with code 3, skipping the test's
        // teardown, so the parent's check sees a failed run.
        if (!std::fgets(line, sizeof line, stdin))
            std::_Exit(3);  // the parent is gone
    }
};

/// In a child started by StartCombine, runs its combine and answers true; elsewhere false.
bool RanAsCombineChild()
{
    // An empty variable means this is the parent running the test in the ordinary way.
    const QString job = qEnvironmentVariable(kCombineChild);
    if (job.isEmpty())
        return false;
    const QStringList lines = job.split('\n');
    // The child's storage folder is the one the parent names, so two children share it and the
    // parent can read the temporaries in it.
    test::StorageAt storage(lines[0]);
    TiffPdfCommands combine;
    combine.FileNameToSave = lines[1];
    for (const QString &input : lines.mid(2))
        combine.colOrderedData.push_back(RecordOf(input));
    SteppedProgress progress;
    combine.SetProgress(&progress);
    // A failure here makes the child's test run end with a nonzero code, which the parent reads in
    // ExpectPassed.
    EXPECT_TRUE(combine.CombineOrderTiff()) << test::ErrorLogLines().join('\n').toStdString();
    return true;
}

std::unique_ptr<QProcess> StartCombine(const QString &storage, const QString &output, const QStringList &inputs)
{
    // Starts this same binary, filtered to the running test, with the job in its environment.
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCombineChild), (QStringList{storage, output} + inputs).join('\n'));
    child->setProcessEnvironment(env);
    // The child's error output is forwarded, while its standard output stays readable for Reached.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test::CurrentTestName()});
    return child;
}

/// Waits until the child has told record n done; false when it ended first or took a minute.
bool Reached(QProcess &child, int record)
{
    // Only a whole line equal to this marker counts; other lines the child prints, such as its
    // test framework's own, are skipped.
    const QByteArray line = "@@record " + QByteArray::number(record);
    const QDeadlineTimer deadline(60000);
    for (;;) {
        while (child.canReadLine())
            if (child.readLine().trimmed() == line)
                return true;
        // Each wait uses the time left of the minute; false comes once the deadline passes or no
        // more output arrives before the child ends.
        if (deadline.hasExpired() || !child.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
}

void GoOn(QProcess &child)
{
    // Any line will do, since the child reads one line per record; "go" fits the child's 16-byte
    // buffer.
    child.write("go\n");
    child.waitForBytesWritten(10000);
}

/// The child ran its test to the end and passed.
void ExpectPassed(QProcess &child, const char *name)
{
    // The child must end within a minute, by itself and with code 0; on a wrong code its remaining
    // output is shown.
    ASSERT_TRUE(child.waitForFinished(60000)) << name;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << name;
    EXPECT_EQ(child.exitCode(), 0) << name << ": " << child.readAll().toStdString();
}

}  // namespace

// Two children combine into one shared storage folder in lock step; each output must hold its own
// pages only, and no temporary may be left.
TEST_F(TiffPdfCommandsFurtherTest, TwoTiffCombinesAtOnceEachKeepTheirOwnPages)
{
    if (RanAsCombineChild())
        return;
    const QString storage = dir.createFolder("storage");
    QStringList first, second;
    for (int i = 1; i <= 4; ++i) {
        first << MakeTiffWidths(dir.filePath(QStringLiteral("a%1.tif").arg(i)), {10 + i});
        second << MakeTiffWidths(dir.filePath(QStringLiteral("b%1.tif").arg(i)), {20 + i, 30 + i});
    }
    const auto a = StartCombine(storage, dir.filePath("a.tif"), first);
    const auto b = StartCombine(storage, dir.filePath("b.tif"), second);
    // In step: both merge into, read from and delete their temporaries at the same time.
    for (int record = 1; record <= 4; ++record) {
        ASSERT_TRUE(Reached(*a, record)) << record;
        ASSERT_TRUE(Reached(*b, record)) << record;
        GoOn(*a);
        GoOn(*b);
    }
    ExpectPassed(*a, "first run");
    ExpectPassed(*b, "second run");
    EXPECT_EQ(TiffPageWidths(dir.filePath("a.tif")), (QList<int>{11, 12, 13, 14}));
    // Each b input has two pages, so b.tif holds the pairs 21, 31 up to 24, 34, with no page of
    // the first run among them.
    EXPECT_EQ(TiffPageWidths(dir.filePath("b.tif")), (QList<int>{21, 31, 22, 32, 23, 33, 24, 34}));
    EXPECT_EQ(FolderEntries(storage).filter("test_merge"), QStringList{});
}

// A combine killed part way leaves its temporary; the next run in the same storage folder removes
// it and keeps the temporary of a process that is still running.
TEST_F(TiffPdfCommandsFurtherTest, TemporariesOfAKilledTiffCombineGoAtTheNextRun)
{
    if (RanAsCombineChild())
        return;
    const QString storage = dir.createFolder("storage");
    QStringList inputs;
    for (int i = 1; i <= 3; ++i)
        inputs << MakeTiffWidths(dir.filePath(QStringLiteral("r%1.tif").arg(i)), {10 + i});
    const auto child = StartCombine(storage, dir.filePath("killed.tif"), inputs);
    // The first record passes, then the child is held after the second, once it has written its
    // first merge.
    ASSERT_TRUE(Reached(*child, 1));
    GoOn(*child);
    // After the second record its first two documents lie merged in a temporary file of the run.
    ASSERT_TRUE(Reached(*child, 2));
    const qint64 pid = child->processId();
    const QStringList held = FolderEntries(storage).filter("test_merge");
    ASSERT_EQ(held.size(), 1) << held.join(", ").toStdString();
    // The single temporary is role 2 of the child's process, as the first merge always is, and
    // holds the first two inputs' pages.
    EXPECT_TRUE(IsTemporaryOfPid(held[0], 2, pid)) << held[0].toStdString();
    EXPECT_EQ(TiffPageWidths(storage + "/" + held[0]), (QList<int>{11, 12}));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // A SIGKILL ends the child without cleanup, which QProcess reports as a crash exit.
    ASSERT_TRUE(child->waitForFinished(60000));
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit);
    // The killed child's temporary is still there, and it wrote no output.
    EXPECT_EQ(FolderEntries(storage).filter("test_merge"), held);
    EXPECT_FALSE(QFile::exists(dir.filePath("killed.tif")));
    // Process 1 runs as long as the system does: its temporary file is not ours to take.
    const QString living = dir.createFile("storage/test_merge_split1.1-aB3xYz.tif", "in use");

    // The next run uses the same storage folder as the killed child.
    test::StorageAt at(storage);
    TiffPdfCommands next;
    next.colOrderedData = {RecordOf(inputs[2]), RecordOf(inputs[0])};
    next.FileNameToSave = dir.filePath("next.tif");
    // Records in reverse order: the output holds 13 then 11.
    ASSERT_TRUE(next.CombineOrderTiff()) << test::ErrorLogLines().join('\n').toStdString();
    EXPECT_EQ(TiffPageWidths(next.FileNameToSave), (QList<int>{13, 11}));
    // The killed child's temporary is gone, its process no longer running; only the file named for
    // process 1, which is still running, remains.
    EXPECT_EQ(FolderEntries(storage).filter("test_merge"), QStringList{QFileInfo(living).fileName()});
}
