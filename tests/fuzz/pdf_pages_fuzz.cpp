// The PDF page counter a search runs on every file it finds, as its worker runs it, in this process:
// any bytes give a count or "damaged", within the bounds of an open.
#include "FuzzTarget.h"

#include "platform/PageCounters.h"

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("input.pdf"), fuzz::Bytes(data, size));
    static_cast<void>(pagecount::PdfPagesHere(path, QString(), QString()));
    return 0;
}
