// The cursor reader: any bytes give a cursor the busy box can show, or a reason.
#include "FuzzTarget.h"

#include "platform/AniCursorFile.h"

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Expected<AniCursorFile::Cursor> cursor = AniCursorFile::Parse(fuzz::Bytes(data, size));
    if (!cursor)
        return 0;
    fuzz::Expect(!cursor->frames.empty(), "a cursor has a frame");
    for (const QImage &frame : cursor->frames) {
        fuzz::Expect(!frame.isNull() && frame.width() <= 256 && frame.height() <= 256, "frames of at most 256 x 256");
        fuzz::Expect(frame.format() == QImage::Format_ARGB32_Premultiplied, "frames in premultiplied ARGB32");
    }
    for (const int step : cursor->steps)
        fuzz::Expect(step >= 0 && std::size_t(step) < cursor->frames.size(), "every step names a frame");
    return 0;
}
