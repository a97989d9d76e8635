#include "platform/FormFieldMender.h"

#include <set>
#include <vector>

namespace folvane::PdfEngine {

void FormFieldMender::DropRepeatedAnnotations(QPDFObjectHandle page)
{
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray())
        return;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> kept;
    bool repeated = false;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (annotation.isIndirect() && !seen.insert(annotation.getObjGen()).second)
            repeated = true;
        else
            kept.push_back(annotation);
    }
    if (repeated)
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
}

FormFieldMender::FormFieldMender(QPDF &output) : output_(output), form_(output) {}

void FormFieldMender::PageCopied(QPDFObjectHandle copy, QPDFObjectHandle original, QPDFAcroFormDocumentHelper &sourceForm)
{
    // qpdf's page selection goes on without the fields of a page it cannot fix up.
    try {
        form_.fixCopiedAnnotations(copy, original, sourceForm, &referencedFields_);
    } catch (const std::exception &) {
    }
}

void FormFieldMender::Finish()
{
    if (!form_.hasAcroForm())
        return;
    QPDFObjectHandle acroForm = output_.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = acroForm.getKey("/Fields");
    if (!fields.isArray())
        return;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    if (fields.isIndirect())
        kept = output_.makeIndirectObject(kept);
    for (QPDFObjectHandle field : fields.aitems())
        if (referencedFields_.count(field.getObjGen()))
            kept.appendItem(field);
    if (kept.getArrayNItems() > 0)
        acroForm.replaceKey("/Fields", kept);
    else
        output_.getRoot().removeKey("/AcroForm");
}

}  // namespace folvane::PdfEngine
