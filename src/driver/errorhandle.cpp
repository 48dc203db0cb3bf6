#include "errorhandle.h"

#include "bytelayout.h"
#include "itemdata.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// Every item must reach its main pin; generation may read further for some kinds.
constexpr std::size_t checkedLength = pos::mainPin + 1;

// These kinds never clash: the LED may share a pin, the serial kinds hold fixed numbers.
constexpr std::array<int, 3> clashExempt{kind::wifiLed, kind::serialSensor, kind::serialSettings};

bool exemptFromClash(int kindCode)
{
    return std::find(clashExempt.begin(), clashExempt.end(), kindCode) != clashExempt.end();
}

// A port-expander output's position 2 is a pin of the expander, not of the chip: it only
// meets other expander outputs.
bool onSamePinBank(int kindA, int kindB)
{
    return (kindA == kind::digitalPcf) == (kindB == kind::digitalPcf);
}

struct CheckedItem {
    int kind;
    int mainPin;
};

// Decodes every item, or tells the 1-based place of the first one that cannot be checked.
std::vector<CheckedItem> decodeAll(const ItemList &items, std::optional<std::size_t> &badPlace)
{
    std::vector<CheckedItem> checked;
    checked.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<ItemBytes> bytes = itemBytes(items[i]);
        if (!bytes || bytes->size() < checkedLength
            || bytes->size() < generationReadLength((*bytes)[pos::kind], true)) {
            badPlace = i + 1;
            return {};
        }
        checked.push_back({(*bytes)[pos::kind], (*bytes)[pos::mainPin]});
    }
    return checked;
}

} // namespace

std::string errorchck(const ItemList &items)
{
    std::optional<std::size_t> badPlace;
    const std::vector<CheckedItem> checked = decodeAll(items, badPlace);
    if (badPlace)
        return std::string(checkmessage::invalidItemData) + std::to_string(*badPlace);

    int remotes = 0, rgbs = 0, dhts = 0;
    bool clash = false, serialTwice = false;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const CheckedItem &a = checked[i];
        // A remote receiver and an IR hub both listen for remote codes.
        remotes += a.kind == kind::remote || a.kind == kind::irHub;
        rgbs += a.kind == kind::rgb;
        dhts += a.kind == kind::dht;
        for (std::size_t j = i + 1; j < checked.size(); ++j) {
            const CheckedItem &b = checked[j];
            if (a.mainPin != b.mainPin)
                continue;
            // Only position 2 is compared; "no pin" (200) clashes, the Serial output does not.
            if (a.mainPin != serialOutput && !exemptFromClash(a.kind) && !exemptFromClash(b.kind)
                && onSamePinBank(a.kind, b.kind))
                clash = true;
            if (a.kind == kind::serialSettings && b.kind == kind::serialSettings)
                serialTwice = true;
        }
    }

    if (clash)
        return std::string(checkmessage::samePin);
    if (remotes > 1)
        return std::string(checkmessage::multiRemotes);
    if (rgbs > 1)
        return std::string(checkmessage::multiRgb);
    if (dhts > 1)
        return std::string(checkmessage::multiDht);
    if (checked.empty())
        return std::string(checkmessage::noData);
    if (serialTwice)
        return std::string(checkmessage::multiSerialSettings);
    if (checked.size() <= maxUploadItems)
        return std::string(checkmessage::ok);
    return std::string(checkmessage::tooManyItems);
}
