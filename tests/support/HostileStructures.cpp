/*
 * Builds PDFs whose object graph, not their streams, strains a reader: a long chain of indirect
 * dictionaries, a page tree listing one page many times, kids that name no object or are direct
 * dictionaries, a deeply nested form field, and one widget listed many times. Each maker writes
 * its object bodies as byte strings, using Ref and ArrayOf for references and arrays, and passes
 * the list to RawPdf. It then writes the result with WriteBytes and returns what that returns. The
 * object numbers inside the references follow each body's place in the list, with the catalog
 * first.
 */
#include "support/HostileStructures.h"

#include "support/ImageFixtures.h"
#include "support/RenderHazards.h"

#include <QByteArray>
#include <QList>

namespace folvane::test {

namespace {

// For example, Ref(12) gives "12 0 R", always with generation 0.
QByteArray Ref(int num) { return QByteArray::number(num) + " 0 R"; }

/// "[" and n references, or whatever item(k) gives for the k-th entry, and "]".
template <class Item>
QByteArray ArrayOf(int n, Item item)
{
    QByteArray out = "[";
    // Eight bytes an entry fits "100 0 R" and its space. Longer items, such as direct
    // dictionaries, only make the array grow past this. The cast keeps n * 8 from overflowing int
    // when n runs to the hundreds of millions.
    out.reserve(static_cast<qsizetype>(n) * 8 + 2);
    for (int k = 0; k < n; ++k) {
        out += item(k);
        out += ' ';
    }
    // Each item keeps a trailing space before the bracket, and n of 0 gives "[]".
    return out + ']';
}

// Both expect the same layout: the catalog names object 2 as its page tree, and the tree names
// object 3 as its only kid.
const QByteArray Catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray OnePageTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

}  // namespace

QString IndirectChainPdf(const QString &path, int depth)
{
    // 1 catalog, 2 page tree, 3 page, 4 .. depth+3 the chain, whose last link is empty.
    QList<QByteArray> objects{Catalog, OnePageTree,
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Properties << /P 4 0 R >> >> >>"};
    // Link level is object level+4 and names object level+5. The last one is empty, so depth 3
    // gives 4 → 5 → 6, with 6 as "<< >>". Depth 0 adds no link.
    for (int level = 0; level < depth; ++level)
        objects << (level + 1 < depth ? "<< /Next " + Ref(level + 5) + " >>" : QByteArray("<< >>"));
    return WriteBytes(path, RawPdf(objects));
}

QString RepeatedPagePdf(const QString &path, int times)
{
    // /Count and the kid list both say times, but every kid is object 3. A reader walking the kids
    // meets the same page object times times, and each time its /Parent leads back to the tree.
    return WriteBytes(path, RawPdf({Catalog,
                                    "<< /Type /Pages /Count " + QByteArray::number(times) + " /Kids "
                                        + ArrayOf(times, [](int) { return Ref(3); }) + " >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
}

QString DanglingKidsPdf(const QString &path, int count)
{
    // Only the catalog and the tree are written. The kids therefore name objects from 10 upward
    // that the file lacks: count 3 gives [10 0 R 11 0 R 12 0 R ].
    return WriteBytes(path, RawPdf({Catalog, "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids "
                                                 + ArrayOf(count, [](int k) { return Ref(k + 10); }) + " >>"}));
}

QString DirectKidsPdf(const QString &path, int count)
{
    // Each kid is an inline page dictionary with a 9 by 9 box and no /Parent.
    return WriteBytes(path, RawPdf({Catalog, "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids "
                                                 + ArrayOf(count, [](int) { return QByteArray("<< /Type /Page /MediaBox [0 0 9 9] >>"); })
                                                 + " >>"}));
}

QString DeepFieldChainPdf(const QString &path, int depth)
{
    // 1 catalog with the form, 2 page tree, 3 page, 4 .. depth+3 the fields from the top down, the
    // last of them the page's widget.
    const int widget = depth + 3;
    // The form's only top field is object 4, and the page annotates only the deepest field, object
    // depth+3.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>", OnePageTree,
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + Ref(widget) + "] >>"};
    // Each field but the first points up to num-1, and each but the last points down to num+1. The
    // last also takes the widget keys, so field and widget share one dictionary. With depth 1,
    // object 4 is the root field and the widget at once, with neither /Parent nor /Kids.
    for (int num = 4; num <= widget; ++num) {
        QByteArray field = "<< /T (f" + QByteArray::number(num) + ")";
        if (num > 4)
            field += " /Parent " + Ref(num - 1);
        if (num < widget)
            field += " /Kids [" + Ref(num + 1) + "]";
        else
            field += " /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P 3 0 R";
        objects << field + " >>";
    }
    return WriteBytes(path, RawPdf(objects));
}

QString RepeatedWidgetPdf(const QString &path, int times)
{
    // Object 4 is one merged field and widget: it is listed once in /Fields and times times in
    // /Annots.
    return WriteBytes(path, RawPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>", OnePageTree,
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots "
                                        + ArrayOf(times, [](int) { return Ref(4); }) + " >>",
                                    "<< /T (f) /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P 3 0 R >>"}));
}

}  // namespace folvane::test
