/*
 * Decodes an item's data text and tells how many values a kind needs before its bytes may be
 * indexed. An empty data text decodes to an empty list, so compare the size with
 * generationReadLength() even before reading byte 0.
 */
#include "itemdata.h"

#include "addpin.h"
#include "bytelayout.h"

#include <algorithm>
#include <array>

namespace {

struct ReadPosition {
    int kind;
    std::size_t position;
    bool fileVariantOnly;
};

constexpr std::array<ReadPosition, 4> generationReads{{
    {kind::ds18b20, readpos::busSensorCount, false},
    {kind::analogSensor, readpos::analogMode, false},
    {kind::alarmHub, readpos::gprsOption, false},
    {kind::inverter, readpos::analogMode, true},  // a widget file describes it as analog
}};

} // namespace

std::optional<ItemBytes> itemBytes(const ConfigItem &item)
{
    const std::string *data = item.find(itemkey::data);
    if (!data)
        return std::nullopt;
    return hexStringToList(*data);
}

std::size_t generationReadLength(int kindCode, bool fileVariant)
{
    // A kind without a table row needs the kind code alone. An analog sensor reads position 4 and
    // so needs 5 values; an inverter needs 5 only in the file variant, else 1.
    std::size_t length = pos::kind + 1;
    for (const ReadPosition &r : generationReads)
        if (r.kind == kindCode && (fileVariant || !r.fileVariantOnly))
            length = std::max(length, r.position + 1);
    return length;
}
