/*
 * Builds the seed inputs for each fuzz target: small, valid files of the kind that target reads,
 * made fresh on each call by test fixtures, qpdf, Qt's image writers and the program's own
 * writers. SeedsFor looks the target's name up in a fixed table and runs its maker, so the bytes
 * are rebuilt every time and an unknown name gets an empty list. Makers that go through files
 * create a test::TempDir and read the bytes back before returning, since the folder lives only as
 * long as the call.
 */
#include "Seeds.h"

#include "app/ProgramState.h"
#include "app/Settings.h"
#include "platform/AniCursorFile.h"
#include "platform/PdfInfoStamper.h"
#include "platform/PropertyBag.h"
#include "support/HostilePdfs.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/TestEnv.h"
#include "support/TiffFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>

namespace folvane::fuzz {

namespace {

using test::FileBytes;

/// Two pages linked to each other, with page labels and a text field: what the merge's menders work on.
QByteArray LinkedFormPdf(const QString &folder)
{
    // Two pages are needed: pages[0] and pages[1] are indexed below without a check.
    const QString plain = test::MakePdf(folder + QStringLiteral("/plain.pdf"), 2);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(plain.toLocal8Bit().constData());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    // The annotations are made indirect so that the same objects can be referenced from the page's
    // /Annots and, for the field, from the form's /Fields.
    QPDFObjectHandle link = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] >>"));
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    // The destination [second page /Fit] makes the link on the first page point at the second.
    dest.appendItem(pages[1]);
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    link.replaceKey("/Dest", dest);
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [100 100 200 120] >>"));
    // /P ties the widget back to the page whose /Annots holds it.
    field.replaceKey("/P", pages[0]);
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    annots.appendItem(link);
    annots.appendItem(field);
    pages[0].replaceKey("/Annots", annots);
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    fields.appendItem(field);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    pdf.getRoot().replaceKey("/AcroForm", form);
    // Page index 0 is labelled in lower-case roman numerals, and from index 1 decimal labels with
    // prefix "A-" start at 5, so the two pages read "i" and "A-5".
    pdf.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 1 << /S /D /P (A-) /St 5 >>] >>"));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A static /ID keeps the written bytes the same from run to run.
    writer.setStaticID(true);
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    // The QByteArray copies the bytes out of qpdf's buffer, so they outlive the writer.
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

/// The file rewritten by qpdf with object streams and a cross-reference stream.
QByteArray WithObjectStreams(const QString &path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.toLocal8Bit().constData());
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // qpdf_o_generate packs objects into object streams, and qpdf then writes the cross-reference
    // as a stream.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setStaticID(true);
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

std::vector<Seed> PdfSeeds()
{
    test::TempDir dir;
    const auto at = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    std::vector<Seed> seeds;
    seeds.push_back({QStringLiteral("one-page"), FileBytes(test::MakePdf(at("one.pdf"), 1))});
    const QString three = test::MakeTaggedPdf(dir.path(), QStringLiteral("three"), 3, QStringLiteral("1.4"));
    seeds.push_back({QStringLiteral("three-pages-1.4"), FileBytes(three)});
    // This rewrites the same three-page file, so the two seeds differ in layout rather than in
    // content.
    seeds.push_back({QStringLiteral("object-streams"), WithObjectStreams(three)});
    test::PdfSpec rc4;
    rc4.pages = 2;
    rc4.ownerPassword = QStringLiteral("owner");
    rc4.rc4 = true;
    seeds.push_back({QStringLiteral("rc4-owner-password"), FileBytes(test::MakePdf(at("rc4.pdf"), rc4))});
    test::PdfSpec aes;
    // Unlike the rc4 seed, pages and rc4 are left at PdfSpec's defaults.
    aes.ownerPassword = QStringLiteral("owner");
    seeds.push_back({QStringLiteral("aes-owner-password"), FileBytes(test::MakePdf(at("aes.pdf"), aes))});
    const QString info = at("info.pdf");
    // The seed is added only when stamping succeeds, so a failure shortens the list instead of
    // adding an empty seed.
    if (PdfInfoStamper().UpdatePDFInfo(at("one.pdf"), QString(), QStringLiteral("Title=A title\nAuthor=Line\\none\nCustom=x"), info))
        seeds.push_back({QStringLiteral("information"), FileBytes(info)});
    seeds.push_back({QStringLiteral("links-labels-form"), LinkedFormPdf(dir.path())});
    return seeds;
}

// Layout: one byte of choice, then colors and columns as four little-endian bytes each, then one
// byte of bits, then the stored data. For example, colors 3 gives 03 00 00 00, and the header is
// always 10 bytes long.
QByteArray StreamSeed(std::uint8_t choice, unsigned colors, unsigned columns, std::uint8_t bits, const QByteArray &stored)
{
    QByteArray header;
    header.append(char(choice));
    for (const unsigned value : {colors, columns})
        for (int shift = 0; shift < 32; shift += 8)
            header.append(char((value >> shift) & 0xFF));
    header.append(char(bits));
    return header + stored;
}

std::vector<Seed> StreamSeeds()
{
    // Twenty repeats give flate and run-length repeated content to compress.
    const QByteArray text = QByteArray("BT /F1 12 Tf 72 700 Td (decoded) Tj ET\n").repeated(20);
    // Rows of 3 colours x 8 bits x 10 columns behind PNG filter types 0 to 4.
    QByteArray pngRows;
    for (int row = 0; row < 10; ++row) {
        // Row r gets filter type r % 5, so rows 0 to 4 and 5 to 9 each cover types 0 to 4; each
        // row is followed by 30 bytes, that is 3 colours times 10 columns.
        pngRows.append(char(row % 5));
        pngRows.append(test::NoiseBytes(30, quint32(row)));
    }
    // "-----A---B", the LZW example of the PDF reference.
    const QByteArray lzw = QByteArray::fromHex("800b6050220c0c8501");
    // The sizes match the header: 300 noise bytes are 10 rows of 3 colours by 10 columns at 8
    // bits, and 140 bytes are 10 rows of 7 columns at 16 bits (14 bytes a row).
    return {
        {QStringLiteral("flate"), StreamSeed(0, 0, 0, 8, test::Deflate(text))},
        {QStringLiteral("lzw"), StreamSeed(1, 0, 0, 8, lzw)},
        {QStringLiteral("lzw-late-change"), StreamSeed(0x11, 0, 0, 8, lzw)},
        {QStringLiteral("run-length"), StreamSeed(2, 0, 0, 8, test::RunLengthEncode(text + QByteArray(300, 'z')))},
        {QStringLiteral("flate-then-lzw"), StreamSeed(3, 0, 0, 8, test::Deflate(lzw))},
        {QStringLiteral("tiff-predictor"), StreamSeed(0x04, 3, 10, 8, test::Deflate(test::NoiseBytes(300, 9)))},
        {QStringLiteral("tiff-predictor-16"), StreamSeed(0x04, 1, 7, 16, test::Deflate(test::NoiseBytes(140, 10)))},
        {QStringLiteral("png-predictor"), StreamSeed(0x08, 3, 10, 8, test::Deflate(pngRows))},
        {QStringLiteral("png-predictor-1bit"), StreamSeed(0x0c, 1, 31, 1, test::Deflate(pngRows))},
    };
}

std::vector<Seed> TiffSeeds()
{
    test::TempDir dir;
    std::vector<Seed> seeds;
    const auto add = [&](const char *name, const QString &path) { seeds.push_back({QString::fromLatin1(name), FileBytes(path)}); };
    const auto at = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // One page per depth, so a single file carries 1-, 8-, 16- and 24-bit pages.
    const std::vector<test::TiffPage> mixed{{.bits = 1, .shade = 1}, {.bits = 8}, {.bits = 16}, {.bits = 24}};
    add("mixed-depths", test::MakeTiff(at("mixed.tif"), mixed));
    // The same pages with TIFF compression 5 (LZW), stored big-endian, and with a resolution.
    add("lzw-big-endian", test::MakeTiff(at("lzw.tif"), mixed, {.compression = 5, .bigEndian = true, .dpi = 300}));
    add("packbits", test::MakeTiff(at("packbits.tif"), mixed, {.compression = 32773}));
    add("g4", test::MakeTiff(at("g4.tif"), {{.bits = 1, .shade = 0}}, {.compression = 4}));
    // A file with no pages at all.
    add("no-pages", test::MakeTiff(at("empty.tif"), 0));
    const QImage colour = test::Quadrants(24, 16);
    add("jpeg-tiled-rotated", test::MakeTiffOf(at("jpeg.tif"), {colour}, {.compression = 7, .tiled = true, .orientation = 6}));
    add("cmyk", test::MakeTiffOf(at("cmyk.tif"), {colour.convertToFormat(QImage::Format_RGB888)}, {.cmyk = true}));
    add("alpha-palette", test::MakeTiffOf(at("alpha.tif"), {colour.convertToFormat(QImage::Format_ARGB32),
                                                            colour.convertToFormat(QImage::Format_Indexed8)}));
    return seeds;
}

QByteArray ProgressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    // A failed write yields an empty array, which the replay driver's seed test reports as a
    // failure.
    return writer.write(image) ? bytes : QByteArray();
}

std::vector<Seed> JpegSeeds()
{
    const QImage colour = test::Quadrants(32, 16);
    return {
        {QStringLiteral("colour"), test::JpegOf(colour)},
        {QStringLiteral("progressive"), ProgressiveJpeg(colour)},
        {QStringLiteral("grey-rotated"), test::JpegOf(colour.convertToFormat(QImage::Format_Grayscale8), 6)},
        {QStringLiteral("cmyk"), test::CmykJpeg(16, 8, [](int x, int y) { return unsigned(x * 16) << 24 | unsigned(y * 32); })},
    };
}

std::vector<Seed> PropertyBagSeeds()
{
    PropertyBag bag;
    // A comma, a space and non-ASCII characters in the text, and numbers near the edges of their
    // types: 200 is above the signed 8-bit range, and -30000 and -2000000000 lie near the 16- and
    // 32-bit minimums.
    bag.WriteProperty(QStringLiteral("Text"), QStringLiteral("a,b ä €"));
    bag.WriteProperty(QStringLiteral("Byte"), std::uint8_t(200));
    bag.WriteProperty(QStringLiteral("Integer"), std::int16_t(-30000));
    bag.WriteProperty(QStringLiteral("Long"), std::int32_t(-2000000000));
    // An entry with an empty name and an empty value.
    bag.WriteProperty(QString(), QString());
    return {{QStringLiteral("every-type"), bag.Contents()}, {QStringLiteral("empty"), PropertyBag().Contents()}};
}

std::vector<Seed> SettingsSeeds()
{
    test::TempDir dir;
    const test::StorageAt storage(dir.path());
    std::vector<Seed> seeds;
    Settings settings;
    settings.LoadDefaultSettings();
    // Bytes are read after the defaults are loaded; the second seed rereads the same file after
    // three setters.
    seeds.push_back({QStringLiteral("defaults"), FileBytes(settings.SettingsFilePath())});
    settings.setLastWindowLeft(-1200);
    settings.setSortbyNumeric(1);
    settings.setDefaultPathCombPDF(QStringLiteral("/home/ä/combined"));
    seeds.push_back({QStringLiteral("changed"), FileBytes(settings.SettingsFilePath())});
    return seeds;
}

std::vector<Seed> CursorSeeds()
{
    std::vector<QImage> frames;
    // One opaque frame and one half-transparent frame (alpha 128), both stored premultiplied.
    for (const QColor colour : {QColor(Qt::red), QColor(0, 0, 255, 128)}) {
        QImage frame(32, 32, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter(&frame).fillRect(4, 4, 20, 24, colour);
        frames.push_back(frame);
    }
    // The still cursor uses the half-transparent frame, with its hotspot at the centre.
    return {{QStringLiteral("animated"), AniCursorFile::WriteAcon(frames, QPoint(3, 5), 6)},
            {QStringLiteral("still"), AniCursorFile::WriteCur(frames[1], QPoint(16, 16))}};
}

std::vector<Seed> PageRangeSeeds()
{
    std::vector<Seed> seeds;
    int i = 0;
    // The inputs cover a single zero, spaces and empty parts between separators, repeated and
    // overlapping ranges, and a 23-digit number beyond the 64-bit range; the names run range-1 to
    // range-6.
    for (const char *text : {"0", "1", "1-3;5", " 2 - 4 ; ;7", "3-3;1-2;2", "99999999999999999999999"})
        seeds.push_back({QStringLiteral("range-%1").arg(++i), QByteArray(text)});
    return seeds;
}

}  // namespace

std::vector<Seed> SeedsFor(const QString &target)
{
    // The three PDF targets share one maker. The table is built only once, but each lookup runs
    // its maker again.
    static const std::map<QString, std::function<std::vector<Seed>()>> makers{
        {QStringLiteral("pdf_pages"), PdfSeeds},
        {QStringLiteral("pdf_merge"), PdfSeeds},
        {QStringLiteral("pdf_info"), PdfSeeds},
        {QStringLiteral("stream_decoders"), StreamSeeds},
        {QStringLiteral("tiff_pages"), TiffSeeds},
        {QStringLiteral("jpeg_check"), JpegSeeds},
        {QStringLiteral("property_bag"), PropertyBagSeeds},
        {QStringLiteral("settings_load"), SettingsSeeds},
        {QStringLiteral("ani_cursor"), CursorSeeds},
        {QStringLiteral("page_range"), PageRangeSeeds},
    };
    const auto maker = makers.find(target);
    // An unknown target gets no seeds rather than an error.
    return maker == makers.end() ? std::vector<Seed>{} : maker->second();
}

}  // namespace folvane::fuzz
