// The property bag's block: any bytes are read or refused, and a bag read writes a block that reads
// back as the same bag.
#include "FuzzTarget.h"

#include "platform/PropertyBag.h"

using namespace folvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Expected<PropertyBag> bag = PropertyBag::FromContents(fuzz::Bytes(data, size));
    if (!bag)
        return 0;
    const Expected<PropertyBag> again = PropertyBag::FromContents(bag->Contents());
    fuzz::Expect(again.ok, "the block of a bag read reads again");
    const auto &before = bag->Entries();
    const auto &after = again->Entries();
    fuzz::Expect(before.size() == after.size(), "the same number of entries after a round trip");
    for (std::size_t i = 0; i < before.size(); ++i)
        fuzz::Expect(before[i].name == after[i].name && before[i].value == after[i].value,
                     "the same entries after a round trip");
    return 0;
}
