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

namespace {

/// Whether each annotation of the page, and each field above it, is other than a page or a node of
/// the page tree (qpdf's walk of the tree has given every node its /Type by now). In a sound
/// document none is; qpdf's copy of such fields breaks off half way and leaves the output holding
/// objects that crash it when it is destroyed.
bool FieldsApartFromPageTree(QPDFObjectHandle page)
{
    // A field hierarchy deeper than this is no form's.
    constexpr int kMaxLevels = 1024;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return true;
    for (QPDFObjectHandle field : annots.aitems()) {
        for (int level = 0; field.isDictionary(); field = field.getKey("/Parent")) {
            if (++level > kMaxLevels)
                return false;
            QPDFObjectHandle type = field.getKey("/Type");
            if (type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages"))
                return false;
        }
    }
    return true;
}

}  // namespace

void FormFieldMender::PageCopied(QPDFObjectHandle copy, QPDFObjectHandle original, QPDFAcroFormDocumentHelper &sourceForm)
{
    if (!FieldsApartFromPageTree(original))
        return;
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
