// The TIFF reader: the page counters (as the worker runs them, in this process), then every page decoded as a conversion reads it.
#include "FuzzTarget.h"

#include "platform/PageCounters.h"
#include "platform/RasterImage.h"
#include "platform/TiffFile.h"

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("input.tif"), fuzz::Bytes(data, size));
    const std::int32_t counted = pagecount::TiffPagesHere(path);  // as the worker counts it
    const Expected<std::int32_t> pages = TiffFile::CountPages(path);
    if (!pages)
        return 0;
    fuzz::Expect(*pages >= 1, "CountPages answers at least one page");
    fuzz::Expect(counted == *pages, "both TIFF page counters agree on a readable file");
    std::int32_t read = 0;
    const Outcome decoded = TiffFile::ReadPages(path, [&read](const QImage &page) {
        fuzz::Expect(!page.isNull(), "a page handed on is an image");
        fuzz::Expect(std::int64_t(page.width()) * page.height() <= RasterImage::MaxPixels, "a page within MaxPixels");
        ++read;
        return Outcome::Done();
    });
    fuzz::Expect(!decoded || read == *pages, "ReadPages hands on every page CountPages counts");
    return 0;
}
