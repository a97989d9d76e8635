/*
 * Tests the combine and append operations of TiffPdfCommands on PDFs whose fixtures tag each page
 * with a marker, so an output's page order can be read back and compared as a list of markers. A
 * combine takes its inputs from the colOrderedData records and its output path from
 * FileNameToSave, and reports progress to a CombineProgress given through SetProgress. An append
 * takes two paths, a range, an output path and a RangeGoesTo that names the document the range
 * applies to. A failure is checked by the absence of output and by a line in the error log that
 * names the procedure and a reason. The protection tests open the output with qpdf and compare its
 * encryption revision and permissions with those of the document appended to.
 */
#include "docops/TiffPdfCommands.h"

#include "docops/CombineProgress.h"

#include "app/ProgramState.h"
#include "app/Settings.h"
#include "support/HostilePdfs.h"
#include "support/PdfFixtures.h"
#include "support/TestEnv.h"
#include "support/WithinLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace folvane;
using folvane::test::MakeTaggedPdf;
using folvane::test::Markers;
using folvane::test::PageMarkers;
using folvane::test::PdfSpec;

namespace {

// Builds one combine record from a path and a range. trailingSlash adds "/" to the folder, so a
// test can show that the engine still finds the file when the folder text ends in a separator.
clsColSetOrderGrid Record(const QString &path, const QString &range, bool trailingSlash = false)
{
    const QFileInfo fi(path);
    clsColSetOrderGrid r;
    r.filename = fi.fileName();
    r.FileLocation = fi.absolutePath() + (trailingSlash ? "/" : "");
    r.Range = range;
    return r;
}

/// Stands in for the combine dialog: records every value and can act on it.
class FakeDialog : public CombineProgress {
public:
    // Stores each value before running onValue, so a test can queue work or cancel the run from
    // inside the engine's own progress call and still see every value that arrived.
    void SetProgressValue(std::int32_t value) override
    {
        values.push_back(value);
        if (onValue)
            onValue(value);
    }
    std::vector<std::int32_t> values;
    std::function<void(std::int32_t)> onValue;
};

// Matches the error log's line format: it needs the procedure name followed by "at Line No.", the
// TiffPdfCommands class module and the reason fragment. It is true if any one line holds all
// three.
bool LoggedFor(const char *procedure, const QString &reasonPart)
{
    for (const QString &line : test::ErrorLogLines())
        if (line.contains(QStringLiteral("in procedure %1 at Line No. ").arg(procedure))
            && line.contains(" of Class Module TiffPdfCommands at time") && line.contains(reasonPart))
            return true;
    return false;
}

// SetUp clears the error log, so each test sees only the lines its own calls wrote. Each test also
// gets its own temporary folder.
class TiffPdfCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearErrorLog(); }
    test::TempDir dir;
};

}  // namespace

TEST_F(TiffPdfCommandsTest, CombineMergesRecordsInOrderWithProgressAfterEachDocument)
{
    const QString a = MakeTaggedPdf(dir.path(), "a", 3), b = MakeTaggedPdf(dir.path(), "b", 4), c = MakeTaggedPdf(dir.path(), "c", 2);
    TiffPdfCommands cmd;
    // "" and "0" both take every page, "2;4" takes pages 2 and 4, and "1-2" takes a span. File b
    // appears twice and is first given with a trailing slash, so the output should have 3+2+2+2 =
    // 9 pages in record order.
    cmd.colOrderedData = {Record(a, ""), Record(b, "2;4", true), Record(c, "0"), Record(b, "1-2")};
    cmd.FileNameToSave = dir.filePath("out.pdf");
    FakeDialog dialog;
    cmd.SetProgress(&dialog);
    // A call queued from each progress update runs at the next document's yield (the last one's
    // while the merge is written, if that takes long enough for the window to be given its events).
    int yieldsSeen = 0;
    QObject calls;  // a call still queued at the end goes with it
    // Each progress value queues a zero-delay call on calls. The call runs only when the engine
    // hands the event loop a turn, so yieldsSeen counts those turns.
    dialog.onValue = [&](std::int32_t) { QTimer::singleShot(0, &calls, [&] { ++yieldsSeen; }); };

    ASSERT_TRUE(cmd.CombineOrderPdf()) << test::ErrorLogLines().join('\n').toStdString();
    EXPECT_EQ(PageMarkers(cmd.FileNameToSave),
              Markers("a", {1, 2, 3}) + Markers("b", {2, 4}) + Markers("c", {1, 2}) + Markers("b", {1, 2}));
    // One value is reported per record, counting from 1, so four records give 1, 2, 3 and 4.
    EXPECT_EQ(dialog.values, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // Four values queue four calls, but only three are required because the last may still be
    // waiting when the run returns.
    EXPECT_GE(yieldsSeen, 3);
    // FileProccessed ends at the number of records merged, and the record list is left as it was
    // given.
    EXPECT_EQ(cmd.FileProccessed, 4);
    EXPECT_EQ(cmd.colOrderedData.size(), 4u);
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

// With no FileNameToSave the run answers false before it starts. FileProccessed keeps its preset
// 7, no progress value is sent and nothing is logged.
TEST_F(TiffPdfCommandsTest, CombineWithoutOutputNameDoesNothing)
{
    const QString a = MakeTaggedPdf(dir.path(), "a", 1);
    TiffPdfCommands cmd;
    cmd.colOrderedData = {Record(a, "")};
    cmd.FileProccessed = 7;
    FakeDialog dialog;
    cmd.SetProgress(&dialog);
    EXPECT_FALSE(cmd.CombineOrderPdf());
    EXPECT_EQ(cmd.FileProccessed, 7);
    EXPECT_TRUE(dialog.values.empty());
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(TiffPdfCommandsTest, CombineAnswersFalseAndLogsWhenNothingIsWritten)
{
    const QString a = MakeTaggedPdf(dir.path(), "a", 2);
    // The file has a PDF header but no body after it, so it cannot be read as a document.
    const QString damaged = dir.createFile("damaged.pdf", "%PDF-1.4\ngarbage");
    struct Case {
        const char *name;
        SetOrderRecords records;
        QString output;
        QString reasonPart;
    } cases[] = {
        {"empty record list", {}, dir.filePath("out.pdf"), "no documents"},
        {"range past the end", {Record(a, ""), Record(a, "3")}, dir.filePath("out.pdf"), "past the end"},
        {"damaged input", {Record(a, ""), Record(damaged, "")}, dir.filePath("out.pdf"), "damaged.pdf"},
        {"missing input", {Record(dir.filePath("gone.pdf"), "")}, dir.filePath("out.pdf"), "gone.pdf"},
        {"output folder missing", {Record(a, "")}, dir.filePath("nowhere/out.pdf"), "cannot write"},
    };
    // This file starts with the bytes "OLD". The loop's second pass runs each failing case with
    // this file as the output and checks that its bytes are unchanged.
    const QString existing = dir.createFile("existing.pdf", "OLD");
    for (const Case &c : cases) {
        test::ClearErrorLog();
        TiffPdfCommands cmd;
        cmd.colOrderedData = c.records;
        cmd.FileNameToSave = c.output;
        // Every case must answer false, leave no file at its output and log a line with its own
        // reason fragment, such as "past the end" when range "3" is given on a two-page document.
        EXPECT_FALSE(cmd.CombineOrderPdf()) << c.name;
        EXPECT_FALSE(QFile::exists(c.output)) << c.name;
        EXPECT_TRUE(LoggedFor("CombineOrderPdf", c.reasonPart))
            << c.name << ": " << test::ErrorLogLines().join('\n').toStdString();
        if (c.output.contains("nowhere"))
            continue;  // its records merge fine into an existing folder
        // The same failure over an existing file leaves it as it was.
        cmd.FileNameToSave = existing;
        EXPECT_FALSE(cmd.CombineOrderPdf()) << c.name;
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "OLD") << c.name;
    }
}

// A combine of documents made to hurt ends within ten seconds and a gigabyte: one whose pages cannot
// be read fails it with the reason logged; a page drawing gigabytes comes in between sound ones.
TEST_F(TiffPdfCommandsTest, CombineOfFilesMadeToHurtEndsWithinLimits)
{
    if (test::RanWithinLimits())
        return;
    const QString a = MakeTaggedPdf(dir.path(), "a", 2), b = MakeTaggedPdf(dir.path(), "b", 1);
    // The deep file is a page tree 20000 levels deep over one page. Its pages cannot be read, so
    // the whole combine fails, even though its neighbours are sound.
    const QString deep = test::DeepPageTreePdf(dir.filePath("deep.pdf"), 20000, 1);
    // 4LL << 30 is 4 GiB of drawing, four times the gigabyte the run is held to. Range "1" takes
    // its single page, so the second combine should hold 2 + 1 + 1 = 4 pages.
    const QString drawing = test::ContentBombPdf(dir.filePath("drawing.pdf"), 4LL << 30, true);
    TiffPdfCommands cmd;
    cmd.colOrderedData = {Record(a, ""), Record(deep, ""), Record(b, "")};
    cmd.FileNameToSave = dir.filePath("out.pdf");
    EXPECT_FALSE(cmd.CombineOrderPdf());
    EXPECT_FALSE(QFile::exists(cmd.FileNameToSave));
    EXPECT_TRUE(LoggedFor("CombineOrderPdf", "levels deep")) << test::ErrorLogLines().join('\n').toStdString();

    test::ClearErrorLog();
    cmd.colOrderedData = {Record(a, ""), Record(drawing, "1"), Record(b, "")};
    ASSERT_TRUE(cmd.CombineOrderPdf()) << test::ErrorLogLines().join('\n').toStdString();
    EXPECT_EQ(test::QpdfPageCount(cmd.FileNameToSave), 4);
    EXPECT_TRUE(test::ErrorLogLines().isEmpty()) << test::ErrorLogLines().join('\n').toStdString();
}

TEST_F(TiffPdfCommandsTest, ClosingTheDialogDuringARunEndsItWithoutOutput)
{
    const QString a = MakeTaggedPdf(dir.path(), "a", 1), b = MakeTaggedPdf(dir.path(), "b", 1), c = MakeTaggedPdf(dir.path(), "c", 1);
    TiffPdfCommands cmd;
    cmd.colOrderedData = {Record(a, ""), Record(b, ""), Record(c, "")};
    cmd.FileNameToSave = dir.filePath("out.pdf");
    FakeDialog dialog;
    cmd.SetProgress(&dialog);
    // What the dialog's close handler does when the user closes it during the first yield.
    dialog.onValue = [&](std::int32_t) {
        // Both calls run inside the first progress update: the dialog is detached, then the run is
        // cancelled.
        cmd.SetProgress(nullptr);
        cmd.CancelRun();
    };
    EXPECT_FALSE(cmd.CombineOrderPdf());
    // Only value 1 arrives, so the cancel takes effect before the second document is merged.
    EXPECT_EQ(dialog.values, (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(QFile::exists(cmd.FileNameToSave));
    // Only the three inputs are left in the folder. Hidden files are counted too, so a cancelled
    // run must leave neither the output nor any other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // The next run starts afresh.
    EXPECT_TRUE(cmd.CombineOrderPdf());
    EXPECT_EQ(PageMarkers(cmd.FileNameToSave), Markers("a", {1}) + Markers("b", {1}) + Markers("c", {1}));
}

// With SecondDocument the range picks pages of the second file, which follows the first. With
// FirstDocument the range picks pages of the first file, which comes first. "" and "0" both take
// every page.
TEST_F(TiffPdfCommandsTest, AppendPutsTheRangeOnTheDocumentNamed)
{
    const QString src = MakeTaggedPdf(dir.path(), "src", 2), app = MakeTaggedPdf(dir.path(), "app", 5);
    const QString out = dir.filePath("out.pdf");
    using R = TiffPdfCommands::RangeGoesTo;
    struct Case {
        const char *name;
        QString first, second, range;
        R goesTo;
        QStringList expected;
    } cases[] = {
        {"at end, all", src, app, "", R::SecondDocument, Markers("src", {1, 2}) + Markers("app", {1, 2, 3, 4, 5})},
        {"at end, 0", src, app, "0", R::SecondDocument, Markers("src", {1, 2}) + Markers("app", {1, 2, 3, 4, 5})},
        {"at end, 2-4", src, app, "2-4", R::SecondDocument, Markers("src", {1, 2}) + Markers("app", {2, 3, 4})},
        {"at start, 2-4", app, src, "2-4", R::FirstDocument, Markers("app", {2, 3, 4}) + Markers("src", {1, 2})},
        {"at start, 3-2 passes the dialog's check", app, src, "3-2", R::FirstDocument, {}},
    };
    for (const Case &c : cases) {
        // The output is removed before each case, so a failing case is not judged by a file an
        // earlier case wrote.
        QFile::remove(out);
        TiffPdfCommands cmd;
        const bool ok = cmd.AppendPdfFile(c.first, c.second, c.range, out, c.goesTo);
        // A case is expected to succeed exactly when it lists pages. The "3-2" case expects no
        // pages and no output.
        EXPECT_EQ(ok, !c.expected.isEmpty()) << c.name;
        EXPECT_EQ(PageMarkers(out), c.expected) << c.name;
    }
    // The log is checked once, after the loop, because only the backwards "3-2" case is expected
    // to fail.
    EXPECT_TRUE(LoggedFor("AppendPdfFile", "backwards"));
}

TEST_F(TiffPdfCommandsTest, AppendFailsCleanlyAndMayWriteOverItsSource)
{
    const QString src = MakeTaggedPdf(dir.path(), "src", 2), app = MakeTaggedPdf(dir.path(), "app", 1);
    PdfSpec locked;
    locked.tag = "locked";
    locked.userPassword = "secret";
    locked.ownerPassword = "owner";
    const QString enc = test::MakePdf(dir.filePath("locked.pdf"), locked);
    TiffPdfCommands cmd;

    // The second file needs the user password "secret". The append fails, writes nothing and logs
    // a reason that mentions a password.
    EXPECT_FALSE(cmd.AppendPdfFile(src, enc, "", dir.filePath("out.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")));
    EXPECT_TRUE(LoggedFor("AppendPdfFile", "password"));
    EXPECT_FALSE(cmd.AppendPdfFile(src, app, "", dir.filePath("missing/out.pdf")));

    // The output path may be the first source itself. The source is then replaced by the appended
    // result, src's two pages followed by app's one.
    ASSERT_TRUE(cmd.AppendPdfFile(src, app, "", src));
    EXPECT_EQ(PageMarkers(src), Markers("src", {1, 2}) + Markers("app", {1}));
}

namespace {

/// The encryption of a PDF as a reader meets it: opened with the password, the method's revision
/// and the permissions it grants; nothing when the file is not encrypted.
struct Protection {
    // revision holds the encryption revision R, and the five flags hold what the opened file
    // allows. The defaulted == lets two optional Protection values be compared with EXPECT_EQ.
    int revision = 0;
    bool print = false, printHighRes = false, modify = false, extract = false, annotate = false;
    bool operator==(const Protection &) const = default;
};

std::optional<Protection> ProtectionOf(const QString &path, const QString &password)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Opens the file with the password given; the result's flags are read through that opening.
    pdf.processFile(path.toLocal8Bit().constData(), password.toUtf8().constData());
    if (!pdf.isEncrypted())
        return std::nullopt;
    int r = 0, p = 0, v = 0;
    QPDF::encryption_method_e stream{}, string{}, file{};
    // This overload fills R, P and V. Only R is kept; the permissions come from qpdf's allow
    // queries below.
    pdf.isEncrypted(r, p, v, stream, string, file);
    return Protection{r, pdf.allowPrintLowRes(), pdf.allowPrintHighRes(), pdf.allowModifyAll(), pdf.allowExtractAll(),
                      pdf.allowModifyAnnotation()};
}

/// Whether the file opens with no password at all.
bool OpensWithoutPassword(const QString &path)
{
    // Any exception from opening with no password counts as "does not open".
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.toLocal8Bit().constData());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

/// A tagged PDF written again with AES-256 under the passwords, allowing low-resolution printing only.
QString MakeRestrictedPdf(const QString &folder, const QString &tag, int pages, const char *user, const char *owner)
{
    const QString plain = MakeTaggedPdf(folder, tag + "-plain", pages);
    const QString path = folder + "/" + tag + ".pdf";
    QPDF pdf;
    pdf.processFile(plain.toLocal8Bit().constData());
    // The writer keeps the name it is given (the file's identifier is made from it) until it writes.
    const QByteArray name = path.toLocal8Bit();
    QPDFWriter w(pdf, name.constData());
    // The six false flags deny accessibility, extraction, assembly, annotation, form filling and
    // other changes. qpdf_r3p_low allows low-resolution printing, and the final true encrypts the
    // metadata too.
    w.setR6EncryptionParameters(user, owner, false, false, false, false, false, false, qpdf_r3p_low, true);
    w.write();
    return path;
}

}  // namespace

TEST_F(TiffPdfCommandsTest, AnAppendKeepsTheProtectionOfTheDocumentAppendedTo)
{
    // The settings only: the preferences' passwords are the ones the engine tries.
    State().objSettings = std::make_unique<Settings>();
    Settings &settings = *State().objSettings;
    // The defaults are loaded first, so only the two preference passwords set in the loop differ
    // between cases.
    settings.LoadDefaultSettings();
    const QString plain = MakeTaggedPdf(dir.path(), "plain", 1);
    PdfSpec rc4;
    rc4.tag = "old";
    rc4.pages = 2;
    rc4.userPassword = "reader";
    rc4.ownerPassword = "keeper";
    rc4.rc4 = true;
    const QString older = test::MakePdf(dir.filePath("old.pdf"), rc4);
    const QString restricted = MakeRestrictedPdf(dir.path(), "kept", 2, "reader", "keeper");
    using R = TiffPdfCommands::RangeGoesTo;
    struct Case {
        const char *name;
        QString first, second;
        R goesTo;
        QString protectedOne; ///< the document appended to, whose protection the output takes
        QString userPassword, ownerPassword; ///< the preferences'
    } cases[] = {
        {"at end, opened with the user password", restricted, plain, R::SecondDocument, restricted, "reader", ""},
        {"at start, opened with the owner password", plain, restricted, R::FirstDocument, restricted, "", "keeper"},
        {"RC4, at end", older, plain, R::SecondDocument, older, "reader", ""},
        {"a protected document appended to a plain one", plain, restricted, R::SecondDocument, QString(), "reader", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The preference passwords are the ones the engine tries when it opens a protected input,
        // so each case sets the one that opens its protected file.
        settings.setPrefeUserPassword(c.userPassword);
        settings.setPrefeOwnerPassword(c.ownerPassword);
        const QString out = dir.filePath("out.pdf");
        QFile::remove(out);
        TiffPdfCommands cmd;
        ASSERT_TRUE(cmd.AppendPdfFile(c.first, c.second, "", out, c.goesTo)) << test::ErrorLogLines().join('\n').toStdString();
        const QString tagOf1 = QFileInfo(c.first).baseName(), tagOf2 = QFileInfo(c.second).baseName();
        // "reader" opens both protected inputs. Since the range is "", the output holds every page
        // of both files.
        const QStringList pages = PageMarkers(out, "reader");
        EXPECT_EQ(pages.size(), test::QpdfPageCount(c.first, "reader") + test::QpdfPageCount(c.second, "reader"));
        if (c.protectedOne.isEmpty()) {
            EXPECT_TRUE(OpensWithoutPassword(out));
            continue;
        }
        EXPECT_FALSE(OpensWithoutPassword(out)) << "the output is as protected as " << c.protectedOne.toStdString();
        const std::optional<Protection> was = ProtectionOf(c.protectedOne, "keeper");
        ASSERT_TRUE(was.has_value());
        // Opening both files with the owner password compares the revision and permissions, and
        // opening both with "reader" shows that the user password still opens the output.
        EXPECT_EQ(ProtectionOf(out, "keeper"), was) << "the owner password and the method hold";
        EXPECT_EQ(ProtectionOf(out, "reader"), ProtectionOf(c.protectedOne, "reader")) << "the user password holds";
    }
    // Settings are cleared, so later tests do not see this test's passwords in the shared State.
    State().objSettings.reset();
}
