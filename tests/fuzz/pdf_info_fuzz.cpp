// The information entries read from a document, and a copy of it written with one entry set: the
// copy reads every object and stream of the source.
#include "FuzzTarget.h"

#include "platform/PdfInfoStamper.h"

#include <QFile>

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::WriteInput(QStringLiteral("input.pdf"), fuzz::Bytes(data, size));
    const PdfInfoStamper stamper;
    if (!stamper.ReadPDFInfo(input, QString()))
        return 0;
    const QString output = fuzz::Scratch() + QStringLiteral("/stamped.pdf");
    static_cast<void>(stamper.UpdatePDFInfo(input, QString(), QStringLiteral("Title=fuzz\nKeywords=a\\nb"), output));
    QFile::remove(output);
    return 0;
}
