// The stream decoders that stand in for qpdf's own (Flate, LZW, run length and the predictors).
// The input is a header that picks the filters and their parameters, then the stream's bytes:
//   byte 0: bits 0-1 the filters (Flate, LZW, RunLength, Flate then LZW), bits 2-3 the predictor
//           (none, 2, 12, 15), bit 4 /EarlyChange 0 for LZW;
//   bytes 1-4, 5-8: /Colors and /Columns (little-endian); byte 9: /BitsPerComponent.
#include "FuzzTarget.h"

#include "platform/QpdfBudget.h"
#include "platform/QpdfOpen.h"
#include "platform/StreamDecoders.h"

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>

using namespace folvane;

namespace {

constexpr std::size_t kHeader = 10;

std::uint32_t Le32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool installed = (streamdecoders::Install(), true);
    static_cast<void>(installed);
    if (size < kHeader)
        return -1;
    static const char *const kFilters[] = {"/FlateDecode", "/LZWDecode", "/RunLengthDecode", "[/FlateDecode /LZWDecode]"};
    static const int kPredictors[] = {0, 2, 12, 15};
    const int predictor = kPredictors[(data[0] >> 2) & 3];
    std::string parms = "<<";
    if (predictor != 0)
        parms += " /Predictor " + std::to_string(predictor) + " /Colors " + std::to_string(Le32(data + 1)) + " /Columns " +
                 std::to_string(Le32(data + 5)) + " /BitsPerComponent " + std::to_string(data[9]);
    if (data[0] & 0x10)
        parms += " /EarlyChange 0";
    parms += " >>";

    // The stream belongs to a document with the program's quiet logger, as the streams of every
    // document the program opens do, so what qpdf says about its parameters goes nowhere.
    QPDF pdf;
    pdf.setLogger(qpdfopen::QuietLogger());
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::string(reinterpret_cast<const char *>(data) + kHeader, size - kHeader));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Filter", QPDFObjectHandle::parse(kFilters[data[0] & 3]));
    dict.replaceKey("/DecodeParms", pdf.makeIndirectObject(QPDFObjectHandle::parse(parms)));
    Pl_Discard discard;
    Pl_Count counted("counted", &discard);
    try {
        static_cast<void>(stream.pipeStreamData(&counted, 0, qpdf_dl_specialized, true));
    } catch (const std::exception &) {
        // Damage qpdf reports by throwing, as a writer would meet it.
    }
    fuzz::Expect(counted.getCount() <= qpdfbudget::MaxStreamBytes, "no stream decodes past MaxStreamBytes");
    return 0;
}
