/*
 * Serves the handle-based PDF-to-image calls. apOpen wraps a PdfRenderDocument in a Session and
 * files it in one shared HandleTable, apSetProperty changes its output settings, apConvertPage
 * renders one page and writes it, and apClose takes the session out and finishes it. Failures go
 * through Fail, which records the reason in the table for apLastError. Single-page formats write
 * one file per call. A multi-page TIFF is gathered in one writer that the first converted page
 * creates and apClose commits, so its settings are fixed from that page on.
 */
#include "platform/PdfRasterEngine.h"

#include "platform/HandleTable.h"
#include "platform/PdfRender.h"
#include "platform/RasterImage.h"
#include "platform/TiffFile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace folvane::PdfRasterEngine {

namespace {

// The same resolution is used both ways for every page; PdfRenderDocument accepts 1 to 4800.
constexpr double RenderDpi = 150.0;

struct Session {
    explicit Session(const QString &path, const QString &owner, const QString &user) : pdfPath(path), doc(path, owner, user) {}
    QString pdfPath;
    PdfRenderDocument doc;
    QString folder;
    QString prefix;
    std::int32_t type = TypePng;
    std::int32_t bitsPerPixel = 24;
    std::int32_t tiffCompression = TiffFile::Compression::Lzw;
    // -1 leaves the quality to the JPEG encoder's default.
    std::int32_t jpegQuality = -1;
    std::unique_ptr<TiffFile::ImageWriter> multiPage;  ///< made at the first page of a multi-page TIFF
    QString missing;  ///< why the multi-page TIFF lacks a page asked for, which keeps it from being written
};

HandleTable<Session> &Sessions()
{
    // A single table for the whole process, made on first use; it holds every session and the last
    // error.
    static HandleTable<Session> table;
    return table;
}

std::int32_t Fail(const QString &reason) { return Sessions().Fail(reason); }

RasterImage::ColourClass ClassFor(std::int32_t bitsPerPixel)
{
    using RasterImage::ColourClass;
    // Any value other than 1 or 8 counts as colour; apSetProperty lets only 1, 8 and 24 through.
    return bitsPerPixel == 1 ? ColourClass::BlackWhite : bitsPerPixel == 8 ? ColourClass::Grey : ColourClass::Colour;
}

QString MultiPageName(const Session &s)
{
    // With no prefix the PDF's own name is used: completeBaseName of report.v2.pdf is report.v2,
    // so the file is report.v2.tif.
    return (s.prefix.isEmpty() ? QFileInfo(s.pdfPath).completeBaseName() : s.prefix) + QStringLiteral(".tif");
}

}  // namespace

std::int32_t apOpen(const QString &pdfPath, const QString &ownerPassword, const QString &userPassword)
{
    auto session = std::make_unique<Session>(pdfPath, ownerPassword, userPassword);
    // A session is filed only when its document opened. On any failure it is destroyed on return,
    // and the caller gets a negative answer with the reason left for apLastError.
    switch (session->doc.Failure()) {
    case PdfRenderDocument::OpenFailure::None:
        return Sessions().Add(std::move(session));
    case PdfRenderDocument::OpenFailure::NotReadable:
        Fail(session->doc.Opened().reason);
        return OpenNotReadable;
    case PdfRenderDocument::OpenFailure::Damaged:
        Fail(session->doc.Opened().reason);
        return OpenDamaged;
    case PdfRenderDocument::OpenFailure::Password:
        Fail(session->doc.Opened().reason);
        return OpenPassword;
    case PdfRenderDocument::OpenFailure::NoPages:
        // NoPages, like any answer outside these cases, is answered after the switch.
        break;
    }
    Fail(session->doc.Opened().reason);
    return OpenNoPages;
}

std::int32_t apSetProperty(std::int32_t handle, std::int32_t property, const QString &text, std::int32_t n1, std::int32_t)
{
    Session *s = Sessions().Find(handle);
    if (!s)
        return Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    // Once the multi-page writer exists, only the JPEG quality may change, and that writer does
    // not use it; folder, prefix, type, depth and compression stay fixed for the rest of the file.
    if (s->multiPage && property != PropJpegQuality)
        return Fail(QStringLiteral("property %1 cannot change once pages were converted").arg(property));
    switch (property) {
    case PropOutputFolder:
        s->folder = text;
        return 0;
    case PropPrefix:
        // The prefix starts the file names in the output folder; a "/" would lead out of it.
        if (text.contains(QLatin1Char('/')))
            return Fail(QStringLiteral("the prefix \"%1\" holds a \"/\"; it must be part of a file name").arg(text));
        s->prefix = text;
        return 0;
    case PropImageType:
        if (n1 != TypeBmp && n1 != TypeJpeg && n1 != TypePng && n1 != TypeTiff && n1 != TypeMultiPageTiff)
            return Fail(QStringLiteral("image type %1 is not offered").arg(n1));
        s->type = n1;
        return 0;
    case PropBitsPerPixel:
        if (n1 != 1 && n1 != 8 && n1 != 24)
            return Fail(QStringLiteral("%1 bits per pixel are not offered").arg(n1));
        s->bitsPerPixel = n1;
        return 0;
    case PropTiffCompression:
        if (Outcome offered = TiffFile::CheckCompression(n1); !offered)
            return Fail(offered.reason);
        s->tiffCompression = n1;
        return 0;
    case PropJpegQuality:
        // -1 asks for the encoder's default; 0 to 100 pass through as given.
        if (n1 < -1 || n1 > 100)
            return Fail(QStringLiteral("JPEG quality %1 is not offered").arg(n1));
        s->jpegQuality = n1;
        return 0;
    default:
        return Fail(QStringLiteral("property %1 is not known").arg(property));
    }
}

namespace {

Outcome ConvertPage(Session &s, std::int32_t page)
{
    // The folder is checked at each page rather than when it is set, so a folder removed in
    // between fails the page.
    if (!QFileInfo(s.folder).isDir())
        return Outcome::Failed(QStringLiteral("%1: the output folder does not exist").arg(s.folder));
    // Render checks the page number against the document, so a page out of range fails with its
    // reason.
    const Expected<QImage> rendered = s.doc.Render(page, RenderDpi, RenderDpi);
    if (!rendered)
        return Outcome::Failed(QStringLiteral("%1: %2").arg(s.pdfPath, rendered.reason));
    const QImage image = RasterImage::Normalized(*rendered, ClassFor(s.bitsPerPixel));
    const QDir folder(s.folder);
    if (s.type == TypeMultiPageTiff) {
        // The writer takes the name and compression in force at the first page.
        if (!s.multiPage)
            s.multiPage = std::make_unique<TiffFile::ImageWriter>(folder.filePath(MultiPageName(s)), s.tiffCompression);
        return s.multiPage->Add(image);
    }
    if (s.type == TypeTiff) {
        // The page number follows the prefix directly: prefix scan_ and page 3 give scan_3.tif.
        TiffFile::ImageWriter writer(folder.filePath(QStringLiteral("%1%2.tif").arg(s.prefix).arg(page)), s.tiffCompression);
        const Outcome written = writer.Add(image);
        // Commit runs only after the add succeeded, so a failed add commits nothing.
        return written ? writer.Commit() : written;
    }
    // Types other than BMP or JPEG are written as PNG; both TIFF types have returned above.
    const char *format = s.type == TypeBmp ? "bmp" : s.type == TypeJpeg ? "jpeg" : "png";
    const char *ext = s.type == TypeBmp ? "bmp" : s.type == TypeJpeg ? "jpg" : "png";
    return RasterImage::SaveImage(image, folder.filePath(QStringLiteral("%1%2.%3").arg(s.prefix).arg(page).arg(ext)), format,
                                  s.jpegQuality);
}

}  // namespace

std::int32_t apConvertPage(std::int32_t handle, std::int32_t page)
{
    Session *s = Sessions().Find(handle);
    if (!s)
        return Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    const Outcome converted = ConvertPage(*s, page);
    if (converted)
        return 0;
    // Only the first failure is kept, so apClose names the earliest page that the TIFF lacks, even
    // one that failed before any writer existed.
    if (s->type == TypeMultiPageTiff && s->missing.isEmpty())
        s->missing = QStringLiteral("page %1 was not converted: %2").arg(page).arg(converted.reason);
    return Fail(converted.reason);
}

std::int32_t apClose(std::int32_t handle)
{
    // Take removes the handle before any check, so the session is forgotten even when the close
    // fails.
    const std::unique_ptr<Session> s = Sessions().Take(handle);
    if (!s)
        return Fail(QStringLiteral("engine handle %1 is not open").arg(handle));
    // A multi-page TIFF without a page that was asked for is not the document: none is written.
    if (!s->missing.isEmpty())
        return Fail(QStringLiteral("%1 is not written: %2").arg(MultiPageName(*s), s->missing));
    // With no writer (no page converted, or a single-page type) there is nothing left to commit.
    if (s->multiPage) {
        if (Outcome written = s->multiPage->Commit(); !written)
            return Fail(written.reason);
    }
    return 0;
}

QString apLastError() { return Sessions().LastError(); }

}  // namespace folvane::PdfRasterEngine
