// A merge of one document, all its pages, into a new file: opening, the page walk, the menders and
// the writer, which reads and recompresses every stream.
#include "FuzzTarget.h"

#include "platform/PdfMerge.h"

#include <QFile>

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::WriteInput(QStringLiteral("input.pdf"), fuzz::Bytes(data, size));
    const QString output = fuzz::Scratch() + QStringLiteral("/merged.pdf");
    {
        PdfEngine::PdfMerge merge(output);
        fuzz::Expect(merge.Opened().ok, "a merge into the scratch folder opens");
        if (merge.Add(input, QStringLiteral("0")))
            static_cast<void>(merge.Close());
    }
    QFile::remove(output);
    return 0;
}
