/*
 * Tests PdfPageCounter and TiffPageCounter against files built on the spot: sound documents,
 * documents with edited page trees or lost cross-reference tables, encrypted ones, multi-page
 * TIFFs, and files that are damaged or are not regular files at all. The helpers in the anonymous
 * namespace make or alter these files in a test::TempDir with qpdf and libtiff. Each test runs a
 * table of cases through one counter. It checks either an exact count or only that the count falls
 * below a bound. Where a StderrCapture is in scope, it also checks that the counter wrote nothing
 * to stderr. The parameterized HostilePdfCount suite feeds the PDF counter files from
 * support/HostilePdfs.h, each naming its own expected result.
 */
#include "platform/PageCounters.h"

#include "support/HostilePdfs.h"
#include "support/PdfFixtures.h"
#include "support/RenderHazards.h"
#include "support/TestEnv.h"
#include "support/WithinLimits.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <tiffio.h>

#include <sys/stat.h>

using namespace folvane;
using folvane::test::MakePdf;
using folvane::test::PdfSpec;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // An unopenable path yields an empty array. Callers that index the result, such as Le32,
    // assume the file was there.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray RandomBytes(int size)
{
    // The array is sized first and then overwritten byte by byte with uniform values in 0..255
    // from the global generator, so each run sees different bytes.
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

/// Rewrites the PDF with its page-tree root changed by edit.
QString EditPageTree(const QString &path, const std::function<void(QPDF &, QPDFObjectHandle)> &edit)
{
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    // The edit gets both the document and the catalog's /Pages object. It changes that object in
    // place, so the writer below saves whatever the edit did, including edits reaching back to the
    // catalog through the QPDF.
    edit(pdf, pdf.getRoot().getKey("/Pages"));
    const QString out = path + QStringLiteral(".edited.pdf");
    const QByteArray file = out.toLocal8Bit(); // the writer keeps the name until it has written
    QPDFWriter w(pdf, file.constData());
    w.write();
    return out;
}

QString MakeTiff(const QString &path, int pages)
{
    // Mode "w" creates or truncates the file. The handle is used unchecked, so an unwritable path
    // is not reported here.
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    // One 16-byte row of value 128, reused for every scanline of every page.
    std::vector<unsigned char> row(16, 128);
    for (int p = 0; p < pages; ++p) {
        // The tags are set anew on each pass because TIFFWriteDirectory ends the current
        // directory. The next page starts from an empty one: a 16x16, 8-bit greyscale,
        // uncompressed image in a single strip.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        for (int r = 0; r < 16; ++r)
            TIFFWriteScanline(tif, row.data(), r, 0);
        // Closes this page's directory and links it into the chain, which gives a file of `pages`
        // directories.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the last directory; the file may be incomplete on disk until then.
    TIFFClose(tif);
    return path;
}

/// The PDF rewritten with its objects packed into object streams and a cross-reference stream.
QString WithObjectStreams(const QString &path)
{
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    const QString out = path + QStringLiteral(".packed.pdf");
    const QByteArray file = out.toLocal8Bit();
    QPDFWriter w(pdf, file.constData());
    // qpdf_o_generate makes the writer pack eligible objects into object streams. This also
    // requires it to write a cross-reference stream instead of a table.
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    return out;
}

/// A three-page document whose startxref leads nowhere, its lines ended by eol: qpdf rebuilds its
/// cross-reference table by reading it line by line.
QString LostCrossReference(const test::TempDir &dir, const QString &name, const QByteArray &eol)
{
    // The same page dictionary serves all three kids, each naming object 2 as its parent.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    QByteArray bytes = test::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                     page, page, page});
    // "startxref\n" is 10 bytes long, so +10 lands on the first digit of the offset, and three of
    // its digits become 999. For example, an offset of 1234 turns into 9994.
    bytes.replace(bytes.lastIndexOf("startxref\n") + 10, 3, "999");
    // Line ends are swapped only after the edit, because lastIndexOf above searches for "\n".
    return dir.createFile(name, bytes.replace("\n", eol));
}

std::uint32_t Le32(const QByteArray &b, int at)
{
    // Reads four bytes little-endian, lowest first: 08 00 00 00 gives 8. The top byte is widened
    // to uint32 before the 24-bit shift; as a promoted int, a byte of 0x80 or more would shift
    // into the sign bit.
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16
           | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

}  // namespace

TEST(PdfPageCounter, CountsReadablePdfsAndSettlesImplausibleRootCounts)
{
    test::TempDir dir;
    const QString five = MakePdf(dir.filePath("five.pdf"), 5);
    const QString two = MakePdf(dir.filePath("two.pdf"), 2);
    struct Case {
        const char *name;
        QString path;
        int expected;
    } cases[] = {
        {"plain", five, 5},
        {"count says 2^31", EditPageTree(two, [](QPDF &, QPDFObjectHandle pages) {
             // 2^31 is one past the largest 32-bit signed integer.
             pages.replaceKey("/Count", QPDFObjectHandle::newInteger(2147483648LL));
         }), 2},
        {"count larger than the file", EditPageTree(two, [](QPDF &, QPDFObjectHandle pages) {
             // A million pages cannot fit in the bytes of a two-page file, so the expected count
             // is still the real 2.
             pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1000000));
         }), 2},
        {"negative count", EditPageTree(two, [](QPDF &, QPDFObjectHandle pages) {
             pages.replaceKey("/Count", QPDFObjectHandle::newInteger(-3));
         }), 2},
        {"count not a number", EditPageTree(two, [](QPDF &, QPDFObjectHandle pages) {
             pages.replaceKey("/Count", QPDFObjectHandle::newName("/Two"));
         }), 2},
        {"count missing", EditPageTree(two, [](QPDF &, QPDFObjectHandle pages) { pages.removeKey("/Count"); }), 2},
        // A /Count past the number of objects, though not past the number of bytes.
        {"count larger than the objects", test::LyingCountPdf(dir.filePath("lying.pdf"), 400), 1},
        {"catalog naming a page, not the root", EditPageTree(two, [](QPDF &pdf, QPDFObjectHandle pages) {
             // The catalog's /Pages now points at the second page rather than at the tree root,
             // yet two pages are expected.
             pdf.getRoot().replaceKey("/Pages", pages.getKey("/Kids").getArrayItem(1));
         }), 2},
        {"page tree in object streams", WithObjectStreams(five), 5},
        {"cross-reference table rebuilt, LF", LostCrossReference(dir, "lf.pdf", "\n"), 3},
        {"cross-reference table rebuilt, CR LF", LostCrossReference(dir, "crlf.pdf", "\r\n"), 3},
        {"cross-reference table rebuilt, CR", LostCrossReference(dir, "cr.pdf", "\r"), 3},
    };
    // One counter serves every case, so nothing it keeps from one file may change the count of the
    // next.
    PdfPageCounter counter;
    for (const Case &c : cases)
        EXPECT_EQ(counter.PageCount(c.path), c.expected) << c.name;
}

TEST(PdfPageCounter, UnreadableInputsCountBelowOneQuietlyAndAtOnce)
{
    test::TempDir dir;
    const QString good = MakePdf(dir.filePath("good.pdf"), 4);
    const QByteArray bytes = ReadAll(good);
    const QString fifo = dir.filePath("x.pdf");
    // A FIFO with no writer blocks a plain open for reading, so this case checks that the counter
    // does not hang on it.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A page tree that contains itself, with no count to short-cut the walk.
    const QString loop = EditPageTree(good, [](QPDF &, QPDFObjectHandle pages) {
        // Without /Count the counter has to descend into /Kids, where the node appended below
        // leads back to itself.
        pages.removeKey("/Count");
        pages.getKey("/Kids").appendItem(pages);
    });
    struct Case {
        const char *name;
        QString path;
    } cases[] = {
        {"empty file", dir.createFile("empty.pdf")},
        {"header only", dir.createFile("header.pdf", "%PDF-1.4\n")},
        {"first 60 bytes", dir.createFile("cut.pdf", bytes.left(60))},
        {"random bytes", dir.createFile("random.pdf", RandomBytes(8192))},
        {"random after a header", dir.createFile("random2.pdf", "%PDF-1.7\n" + RandomBytes(8192))},
        {"page tree loop", loop},
        {"missing", dir.filePath("missing.pdf")},
        {"folder", dir.createFolder("folder.pdf")},
        {"FIFO", fifo},
        {"device", QStringLiteral("/dev/zero")},
    };
    PdfPageCounter counter;
    // Collects what is written to stderr while it is in scope. The check at the end requires that
    // none of these inputs produced any output there.
    test::StderrCapture err;
    for (const Case &c : cases)
        EXPECT_LT(counter.PageCount(c.path), 1) << c.name;
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();
}

TEST(PdfPageCounter, TriesOwnerThenUserPasswordThenNone)
{
    test::TempDir dir;
    PdfSpec aes;
    aes.pages = 3;
    aes.userPassword = "user-pw";
    aes.ownerPassword = "owner-pw";
    const QString aesFile = MakePdf(dir.filePath("aes.pdf"), aes);
    // RC4 with a non-ASCII password: stored in PDFDocEncoding, typed in UTF-8.
    PdfSpec rc4;
    rc4.pages = 2;
    rc4.userPassword = QStringLiteral("pässwörd");
    rc4.ownerPassword = QStringLiteral("öwner");
    rc4.rc4 = true;
    const QString rc4File = MakePdf(dir.filePath("rc4.pdf"), rc4);
    PdfSpec ownerOnly;
    ownerOnly.pages = 6;
    ownerOnly.ownerPassword = "restrict";
    const QString ownerOnlyFile = MakePdf(dir.filePath("owner-only.pdf"), ownerOnly);
    // An unencrypted file, which must count the same whatever passwords are set.
    const QString plain = MakePdf(dir.filePath("plain.pdf"), 7);

    struct Case {
        QString owner, user, path;
        int expected;
    } cases[] = {
        {"owner-pw", "", aesFile, 3},
        {"", "user-pw", aesFile, 3},
        {"wrong", "user-pw", aesFile, 3},
        {"wrong", "also wrong", aesFile, -1},
        {"", "", aesFile, -1},
        {"", QStringLiteral("pässwörd"), rc4File, 2},
        {QStringLiteral("öwner"), "", rc4File, 2},
        {"", "passwort", rc4File, -1},
        {"anything", "", ownerOnlyFile, 6},
        {"anything", "else", plain, 7},
    };
    test::StderrCapture err;
    for (const Case &c : cases) {
        // A fresh counter per case keeps passwords set for one case from reaching the next.
        PdfPageCounter counter;
        counter.SetOwnerPassword(c.owner);
        counter.SetUserPassword(c.user);
        const int n = counter.PageCount(c.path);
        // An expected value of -1 accepts any count below 1.
        if (c.expected < 0)
            EXPECT_LT(n, 1) << c.owner.toStdString() << "/" << c.user.toStdString();
        else
            EXPECT_EQ(n, c.expected) << c.owner.toStdString() << "/" << c.user.toStdString();
    }
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();
}

TEST(TiffPageCounter, CountsPagesAndRejectsDamage)
{
    test::TempDir dir;
    const QString three = MakeTiff(dir.filePath("three.tif"), 3);
    const QByteArray bytes = ReadAll(three);

    // The first directory's "next" pointer aimed at itself.
    QByteArray looped = ReadAll(MakeTiff(dir.filePath("one.tif"), 1));
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    const std::uint32_t ifd = Le32(looped, 4);
    // A directory starts with a two-byte count of its entries.
    const int entries = std::uint8_t(looped[ifd]) | std::uint8_t(looped[ifd + 1]) << 8;
    // Each entry is 12 bytes, and the four-byte pointer to the next directory follows them. With
    // 10 entries at offset 8, the pointer sits at 8 + 2 + 120 = 130.
    const int next = static_cast<int>(ifd) + 2 + 12 * entries;
    // Overwrites that pointer with the directory's own offset, low byte first.
    for (int i = 0; i < 4; ++i)
        looped[next + i] = static_cast<char>((ifd >> (8 * i)) & 0xff);

    const QString fifo = dir.filePath("x.tif");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        const char *name;
        QString path;
        int expected;  // -1: any count below 0
    } cases[] = {
        {"three pages", three, 3},
        {"header without a directory", dir.createFile("none.tif", QByteArray("II*\0\0\0\0\0", 8)), 0},
        {"truncated last directory", dir.createFile("cut.tif", bytes.left(bytes.size() - 20)), -1},
        {"truncated in the second page", dir.createFile("cut2.tif", bytes.left(bytes.size() / 2)), -1},
        // libtiff ends the chain at the repeated directory: the walk stops, it does not spin.
        {"directory loop", dir.createFile("loop.tif", looped), 1},
        {"empty file", dir.createFile("empty.tif"), -1},
        {"random bytes", dir.createFile("random.tif", RandomBytes(4096)), -1},
        {"random after a header", dir.createFile("random2.tif", QByteArray("II*\0\x08\0\0\0", 8) + RandomBytes(4096)), -1},
        {"missing", dir.filePath("missing.tif"), -1},
        {"folder", dir.createFolder("folder.tif"), -1},
        {"FIFO", fifo, -1},
    };
    TiffPageCounter counter;
    test::StderrCapture err;
    for (const Case &c : cases) {
        const int n = counter.PageCount(c.path);
        if (c.expected < 0)
            EXPECT_LT(n, 0) << c.name;
        else
            EXPECT_EQ(n, c.expected) << c.name;
    }
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();
}

// ---- Files made to hurt ---------------------------------------------------------------------------

struct HostileCount {
    const char *name;
    // Builds the input in the test's folder and returns its path; an empty path means building
    // failed.
    std::function<QString(const test::TempDir &)> make;
    int expected;  ///< below 1: any count below 1
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const HostileCount &c, std::ostream *os) { *os << c.name; }

class HostilePdfCount : public ::testing::TestWithParam<HostileCount> {};

TEST_P(HostilePdfCount, EndsWithinTenSecondsAndAGigabyte)
{
    if (test::RanWithinLimits())
        return;
    test::TempDir dir;
    const QString path = GetParam().make(dir);
    // An empty path means the fixture could not be built, so there is nothing to count.
    ASSERT_FALSE(path.isEmpty());
    PdfPageCounter counter;
    test::StderrCapture err;
    const int pages = counter.PageCount(path);
    // An expected value below 1 accepts any count below 1, the same rule as expected_LT above.
    if (GetParam().expected < 1)
        EXPECT_LT(pages, 1);
    else
        EXPECT_EQ(pages, GetParam().expected);
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();
}

// The empty first argument gives the instances no prefix. The final lambda names each test after
// its case, so each name must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    , HostilePdfCount,
    ::testing::Values(
        HostileCount{"DeepTreeSayingNoPages", [](const test::TempDir &d) { return test::DeepPageTreePdf(d.filePath("deep.pdf"), 50000, 0); }, -1},
        HostileCount{"DeepestTreeWalked", [](const test::TempDir &d) { return test::DeepPageTreePdf(d.filePath("deep.pdf"), 1024, 0); }, 1},
        HostileCount{"OneLevelDeeper", [](const test::TempDir &d) { return test::DeepPageTreePdf(d.filePath("deep.pdf"), 1025, 0); }, -1},
        HostileCount{"CatalogInAnObjectStreamOfFourGigabytes",
                     [](const test::TempDir &d) { return test::ObjectStreamBombPdf(d.filePath("bomb.pdf"), 4LL << 30); }, -1},
        HostileCount{"CrossReferenceStreamClaimingFiftyMillionObjects",
                     [](const test::TempDir &d) { return test::XrefStreamBombPdf(d.filePath("xref.pdf"), 100LL << 20); }, -1},
        HostileCount{"EmptySparseFileOfATerabyte", [](const test::TempDir &d) { return test::MakeHugeEmptyPdf(d.filePath("huge.pdf")); }, -1},
        // Damaged files that a repair reads line by line: judged within seconds, whatever they hold.
        HostileCount{"ShortLinesOf300MB", [](const test::TempDir &d) { return test::JunkLinesPdf(d.filePath("x.pdf"), 300LL << 20, false); }, -1},
        HostileCount{"ObjectHeaderLinesOf250MB",
                     [](const test::TempDir &d) { return test::JunkLinesPdf(d.filePath("obj.pdf"), 250LL << 20, true); }, -1},
        // Predictor parameters that ask for a row of 64 MB, the most a stream may hold, from a file of
        // a few hundred bytes: sound, read with nothing more taken than the row (half a billion
        // colours, or a quarter billion over two columns, which the predictor works through).
        HostileCount{"TiffPredictorOfHalfABillionColours",
                     [](const test::TempDir &d) {
                         // 536870912 colours, 1 bit and 1 column make 2^29 bits per row, which is
                         // 2^26 bytes, or 64 MB.
                         return test::PredictedObjectStreamPdf(d.filePath("colours.pdf"),
                                                               "<< /Predictor 2 /Colors 536870912 /BitsPerComponent 1 /Columns 1 >>");
                     },
                     1},
        HostileCount{"TiffPredictorOverTwoColumnsOfAQuarterBillionColours",
                     [](const test::TempDir &d) {
                         // 268435456 colours over 2 columns at 1 bit also make 2^29 bits per row,
                         // the same 64 MB.
                         return test::PredictedObjectStreamPdf(d.filePath("columns.pdf"),
                                                               "<< /Predictor 2 /Colors 268435456 /BitsPerComponent 1 /Columns 2 >>");
                     },
                     1},
        // Columns x colours x bits is 2^64 + 32: cut to 64 bits, a row of 4 bytes.
        HostileCount{"TiffPredictorWhoseRowSizeWraps",
                     [](const test::TempDir &d) {
                         return test::PredictedObjectStreamPdf(
                             d.filePath("wrap.pdf"), "<< /Predictor 2 /Colors 315916329 /BitsPerComponent 32 /Columns 1824726041 >>");
                     },
                     -1},
        // Sound, and large: its cross-reference stream holds a million entries.
        HostileCount{"MillionObjects", [](const test::TempDir &d) { return test::ManyObjectsPdf(d.filePath("many.pdf"), 1000000); }, 1},
        HostileCount{"OverTwoMillionObjects", [](const test::TempDir &d) { return test::ManyObjectsPdf(d.filePath("many.pdf"), 2200000); }, 1},
        // Large and only a little damaged: its table is rebuilt from all of its 300 MB.
        HostileCount{"ScanOf300MBWithItsTableShifted",
                     [](const test::TempDir &d) { return test::ShiftedTableScanPdf(d.filePath("scan.pdf"), 3, 100LL << 20); }, 3}),
    [](const ::testing::TestParamInfo<HostileCount> &info) { return std::string(info.param.name); });
