// The JPEG checks an image goes through before its data goes into a PDF unchanged: the header facts
// and the whole decode.
#include "FuzzTarget.h"

#include "platform/RasterImage.h"

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const std::optional<RasterImage::JpegInfo> info = RasterImage::ParseJpeg(bytes);
    if (info) {
        fuzz::Expect(info->orientation >= 1 && info->orientation <= 8, "an orientation of 1 to 8");
    }
    static_cast<void>(RasterImage::CheckJpegData(bytes));
    return 0;
}
