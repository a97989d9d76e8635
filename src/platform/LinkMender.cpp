/*
 * Rewrites the targets of link annotations so that links still lead to the right pages after those
 * pages are copied into a merged output. MarkLinks runs on a source page before it is copied: each
 * link's destination page is swapped for a mark naming the source id and the page's object number
 * and generation. The mark is carried along by the copy. FirstCopy records which output object
 * each source page first became, and Resolve, run after all copies, turns every mark back into
 * that object.
 */
#include "platform/LinkMender.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <vector>

namespace folvane::PdfEngine {

namespace {

// Key of the dictionary that stands in a destination's first slot; a real page dictionary lacks
// it, which is how IsMarked tells the two apart.
const char *const LinkTargetKey = "/FolvaneLinkTarget";

/// A named destination of the source resolved to its array, or null.
QPDFObjectHandle NamedDestination(QPDF &pdf, QPDFObjectHandle name)
{
    // A string name is looked up in the /Names /Dests name tree first, then in the /Dests
    // dictionary; a name object only in the latter.
    QPDFObjectHandle found = QPDFObjectHandle::newNull();
    QPDFObjectHandle root = pdf.getRoot();
    if (name.isString()) {
        QPDFObjectHandle tree = root.getKey("/Names").getKey("/Dests");
        if (tree.isDictionary())
            QPDFNameTreeObjectHelper(tree, pdf).findObject(name.getUTF8Value(), found);
    }
    if (found.isNull() && (name.isName() || name.isString())) {
        QPDFObjectHandle dests = root.getKey("/Dests");
        // The /Dests dictionary is keyed by names, so a string "ch1" is looked up as "/ch1".
        const std::string key = name.isName() ? name.getName() : "/" + name.getUTF8Value();
        if (dests.isDictionary())
            found = dests.getKey(key);
    }
    // An entry may be a dictionary whose /D holds the destination array.
    if (found.isDictionary())
        found = found.getKey("/D");
    return found.isArray() ? found : QPDFObjectHandle::newNull();
}

bool IsMarked(QPDFObjectHandle dest)
{
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return false;
    QPDFObjectHandle first = dest.getArrayItem(0);
    return first.isDictionary() && first.hasKey(LinkTargetKey);
}

/// The destination with its page replaced by a mark, or null when it leads to no page of the source.
QPDFObjectHandle MarkDestination(QPDF &source, std::size_t sourceId, const std::set<QPDFObjGen> &pages,
                                 QPDFObjectHandle dest)
{
    if (dest.isName() || dest.isString())
        dest = NamedDestination(source, dest);
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle page = dest.getArrayItem(0);
    // Only an indirect page of this source's page set is marked; a link to anything else stays as
    // it is.
    if (!page.isIndirect() || !pages.count(page.getObjGen()))
        return QPDFObjectHandle::newNull();
    const QPDFObjGen og = page.getObjGen();
    QPDFObjectHandle mark = QPDFObjectHandle::newDictionary();
    // For example, page 15 0 R of source 2 becomes the mark [2 15 0].
    mark.replaceKey(LinkTargetKey, QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(static_cast<long long>(sourceId)),
                                                               QPDFObjectHandle::newInteger(og.getObj()),
                                                               QPDFObjectHandle::newInteger(og.getGen())}));
    // The other items, such as /XYZ and its coordinates, are kept unchanged after the mark.
    std::vector<QPDFObjectHandle> items = dest.getArrayAsVector();
    items[0] = mark;
    return QPDFObjectHandle::newArray(items);
}

}  // namespace

void LinkMender::MarkLinks(QPDF &source, std::size_t sourceId, const std::set<QPDFObjGen> &pages, QPDFObjectHandle page)
{
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return;
    for (QPDFObjectHandle annot : annots.aitems()) {
        // A link that cannot be read is copied as it is, as qpdf copies it: it never fails a merge.
        try {
            if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            QPDFObjectHandle holder = annot;
            std::string key = "/Dest";
            if (!annot.hasKey(key)) {
                QPDFObjectHandle action = annot.getKey("/A");
                if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo"))
                    continue;
                holder = action;
                key = "/D";
            }
            // Marked already for an earlier output that took the page from the same opened source
            // (a split): the marks name the same targets, which this output resolves as its own.
            if (IsMarked(holder.getKey(key))) {
                anyMarked_ = true;
                continue;
            }
            QPDFObjectHandle marked = MarkDestination(source, sourceId, pages, holder.getKey(key));
            if (!marked.isNull()) {
                // This changes the source's own annotation, so the copy made afterwards takes the
                // mark with it.
                holder.replaceKey(key, marked);
                anyMarked_ = true;
            }
        } catch (const std::exception &) {
        }
    }
}

void LinkMender::FirstCopy(std::size_t sourceId, QPDFObjGen page, QPDFObjectHandle copy)
{
    // emplace keeps an existing entry, so a page added again still resolves to its first copy.
    firstCopy_.emplace(std::make_pair(sourceId, page), copy);
}

void LinkMender::Resolve(QPDFPageDocumentHelper &outputPages)
{
    // With no mark made, the output holds none, and the walk over its pages is skipped.
    if (!anyMarked_)
        return;
    auto resolve = [&](QPDFObjectHandle dest) {
        if (!IsMarked(dest))
            return;
        QPDFObjectHandle t = dest.getArrayItem(0).getKey(LinkTargetKey);
        const auto it = firstCopy_.find({static_cast<std::size_t>(t.getArrayItem(0).getIntValue()),
                                         QPDFObjGen(t.getArrayItem(1).getIntValueAsInt(), t.getArrayItem(2).getIntValueAsInt())});
        // A target page that was never copied leaves the link with a null page rather than one in
        // the source.
        dest.setArrayItem(0, it == firstCopy_.end() ? QPDFObjectHandle::newNull() : it->second);
    };
    for (QPDFPageObjectHelper &page : outputPages.getAllPages()) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray())
            continue;
        for (QPDFObjectHandle annot : annots.aitems()) {
            if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            // A link without /Dest, or with a non-GoTo action, yields no marked array, so resolve
            // leaves it untouched.
            resolve(annot.getKey("/Dest"));
            if (QPDFObjectHandle action = annot.getKey("/A"); action.isDictionary())
                resolve(action.getKey("/D"));
        }
    }
}

}  // namespace folvane::PdfEngine
