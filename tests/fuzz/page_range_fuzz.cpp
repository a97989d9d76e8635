// The page range text of the combine dialog: any text is read or refused, and a range read keeps
// its promises to the merge and the split.
#include "FuzzTarget.h"

#include "platform/PageRange.h"

#include <algorithm>

using namespace folvane;
using PdfEngine::PageRange;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Expected<PageRange> range = PageRange::Parse(QString::fromUtf8(fuzz::Bytes(data, size)));
    if (!range)
        return 0;
    fuzz::Expect(range->All() == range->Items().empty(), "all pages, or some items");
    std::int64_t last = 0;
    for (const PdfEngine::PageSpan &s : range->Items()) {
        fuzz::Expect(s.first >= 1 && s.first <= s.last, "items of pages from 1, none backwards");
        last = std::max(last, s.last);
    }
    // Each item of a split is read back as that item alone.
    const QStringList texts = range->ItemTexts();
    fuzz::Expect(texts.size() == std::max<qsizetype>(1, qsizetype(range->Items().size())), "a text for each item");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Expected<PageRange> one = PageRange::Parse(texts[i]);
        fuzz::Expect(one.ok, "an item's text reads");
        if (range->All())
            fuzz::Expect(one->All(), "the text of all pages reads as all pages");
        else
            fuzz::Expect(one->Items().size() == 1 && one->Items()[0] == range->Items()[std::size_t(i)],
                         "an item's text reads as that item");
    }
    // Small documents only: the indexes of a range of millions of pages take their memory.
    constexpr std::int64_t kPages = 1000;
    const bool fits = range->FitsIn(kPages).ok;
    fuzz::Expect(fits == (last <= kPages), "a range fits where its last page does");
    if (fits) {
        std::vector<std::size_t> expected;
        for (const PdfEngine::PageSpan &s : range->Items())
            for (std::int64_t page = s.first; page <= s.last; ++page)
                expected.push_back(std::size_t(page - 1));
        if (range->All())
            for (std::int64_t page = 1; page <= kPages; ++page)
                expected.push_back(std::size_t(page - 1));
        fuzz::Expect(range->PageIndexes(kPages) == expected, "the indexes of the pages named, in their order");
    }
    return 0;
}
