/*
 * Finds chip pins that several item positions share or that the chip itself puts at risk, and
 * words each finding for the user. The items' hex data is decoded into a flat list of pin uses,
 * which is sorted by pin, item and position; the grouping by pin and the merging of an item's
 * roles in the texts both rest on that order. The same uses also serve to mark the choices offered
 * for one position of an item being edited. Items count from 0 inside and from 1 in texts and
 * findings.
 */
#include "pinanalysis.h"

#include "addpin.h"
#include "bytelayout.h"
#include "card.h"
#include "pinrules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace {

// One chip pin one item uses.
struct PinUse {
    int pin;
    int kind;
    std::uint32_t item; // 0-based place in the list
    // Borrowed from the list chipPinPositions gives, not copied, so that list has to stay in place
    // as long as the uses do.
    const ChipPinPosition *where;
    // No value when the item does not tell the level; pinRisk gets it as it is.
    std::optional<bool> idleHigh;
};

// The level a use holds its pin at while the chip starts, when the item says it.
std::optional<bool> idleHighOf(const ChipPinPosition &where, const ItemBytes &bytes)
{
    switch (where.idle) {
    case IdleLevel::High:
        return true;
    case IdleLevel::ByPull:
        // "Active_LOW" inputs are pulled up, "Active_HIGH" ones down.
        return byteAt(bytes, where.pullPosition) == activeLow;
    case IdleLevel::Unknown:
        break;
    }
    return std::nullopt;
}

// A position can hold two values that mean no pin: the general noPin and one of its own, notAPin.
bool holdsPin(const ChipPinPosition &where, int value)
{
    return value != noPin && value != where.notAPin;
}

void collectUses(const ItemBytes &bytes, std::uint32_t item, std::vector<PinUse> &uses)
{
    // The kind is read from the bytes below, so an item without any has nothing to look up.
    if (bytes.empty())
        return;
    for (const ChipPinPosition &where : chipPinPositions(bytes[pos::kind])) {
        // An item's data may be shorter than its kind's layout; positions past its end are
        // skipped, not read.
        if (where.position >= bytes.size() || !holdsPin(where, bytes[where.position]))
            continue;
        uses.push_back({bytes[where.position], bytes[pos::kind], item, &where, idleHighOf(where, bytes)});
    }
}

std::vector<PinUse> usesOf(const ItemList &items)
{
    std::vector<PinUse> uses;
    uses.reserve(items.size() * 3);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string *data = items[i].find(itemkey::data);
        // An item without data, or with data that does not decode, adds no uses but still takes up
        // its place, so the numbers of the items after it stay right.
        if (!data)
            continue;
        if (const auto bytes = hexStringToList(*data))
            collectUses(*bytes, static_cast<std::uint32_t>(i), uses);
    }
    return uses;
}

// ---- reason texts ------------------------------------------------------------------------

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Appends "item 2 (Hall)": the item's name, or its kind's name when it has none.
void appendItemLabel(std::string &text, const ItemList &items, const PinUse &use)
{
    text += "item ";
    text += std::to_string(use.item + 1);
    // A name of nothing but blanks counts as none, and the kind's name takes over.
    std::string name = trimmed(items[use.item].value(itemkey::name));
    if (name.empty()) {
        const int templateIndex = findIndexWithKeyValue(std::to_string(use.kind));
        if (templateIndex >= 0)
            name = configdata()[static_cast<std::size_t>(templateIndex)].name;
    }
    if (!name.empty())
        text += " (" + name + ")";
}

// The word before part `index` of `count` in "a", "a and b", "a, b and c".
std::string_view separator(std::size_t index, std::size_t count)
{
    if (index == 0)
        return {};
    return index + 1 == count ? " and " : ", ";
}

// Appends "out 2 and out 3 of item 1 (FAN) and LED of item 2 (Hall)"; uses come ordered
// by item.
void appendUses(std::string &text, const std::vector<const PinUse *> &uses, const ItemList &items)
{
    // Counts the runs of uses with the same item, which the separator needs beforehand to know
    // where " and " goes. Uses of items 0, 0 and 2 make two parts; if the uses were not ordered by
    // item, one item would be counted and named more than once.
    std::size_t itemCount = 0;
    for (std::size_t i = 0; i < uses.size(); ++i)
        itemCount += i == 0 || uses[i]->item != uses[i - 1]->item;
    std::size_t itemPart = 0;
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t end = i;
        while (end < uses.size() && uses[end]->item == uses[i]->item)
            ++end;
        text += separator(itemPart++, itemCount);
        for (std::size_t j = i; j < end; ++j) {
            text += separator(j - i, end - i);
            text += uses[j]->where->role;
        }
        text += " of ";
        appendItemLabel(text, items, *uses[i]);
        i = end;
    }
}

std::string_view hazardTail(PinHazard hazard)
{
    switch (hazard) {
    case PinHazard::InputOnly:
        return ", but the pin cannot drive an output";
    case PinHazard::Flash:
        return ", but the chip needs it for its flash memory";
    case PinHazard::Usb:
        return ", but the chip needs it for its USB link";
    case PinHazard::Console:
        return ", but it carries the serial console the board is set up and flashed through";
    case PinHazard::Strapping:
        return ", so the board does not boot";
    }
    return {};
}

// For a strapping pin the sentence names the level the items hold, the opposite of what booting
// needs: bootNeedsHigh gives "held low at start-up by". Other hazards go straight from the chip's
// part to the uses, and hazardTail closes the sentence.
std::string hazardReason(const PinRisk &risk, const std::vector<const PinUse *> &uses,
                         const ItemList &items)
{
    std::string reason;
    reason.reserve(160);
    reason += "GPIO ";
    reason += std::to_string(risk.pin);
    reason += " (";
    reason += risk.what;
    reason += " on the ";
    reason += risk.chip;
    reason += "): ";
    if (risk.hazard == PinHazard::Strapping)
        reason += risk.bootNeedsHigh ? "held low at start-up by " : "held high at start-up by ";
    appendUses(reason, uses, items);
    reason += hazardTail(risk.hazard);
    return reason;
}

std::string sharedPinReason(int pin, const std::vector<const PinUse *> &uses, const ItemList &items)
{
    std::string reason;
    reason.reserve(120);
    reason += "GPIO ";
    reason += std::to_string(pin);
    reason += ": ";
    appendUses(reason, uses, items);
    return reason;
}

// The 1-based places of the items, each once: uses of items 0, 0 and 2 give 1 and 3. Only the last
// place added is compared, which is enough because the uses come ordered by item.
std::vector<std::size_t> placesOf(const std::vector<const PinUse *> &uses)
{
    std::vector<std::size_t> places;
    for (const PinUse *use : uses) {
        if (places.empty() || places.back() != use->item + 1)
            places.push_back(use->item + 1);
    }
    return places;
}

// The findings of one pin, whose uses are ordered by item and position.
void findingsOfPin(const std::vector<const PinUse *> &uses, const ItemList &items,
                   std::string_view chip, std::vector<PinFinding> &findings)
{
    // The caller passes at least one use, so front() is valid.
    const int pin = uses.front()->pin;
    // Two positions of the same item on one pin count as sharing too. The finding then lists that
    // item's place once.
    if (uses.size() > 1)
        findings.push_back({pin, placesOf(uses), sharedPinReason(pin, uses, items)});

    // A chip lists a pin once, so every use at risk shares the same entry.
    const PinRisk *risk = nullptr;
    // Risk depends on how a use drives the pin and on its idle level, so the hazard finding names
    // only the uses at risk, while the shared one above names them all. A pin can yield both, the
    // shared one first.
    std::vector<const PinUse *> atRisk;
    for (const PinUse *use : uses) {
        if (const PinRisk *found = pinRisk(chip, pin, use->where->drive, use->idleHigh)) {
            risk = found;
            atRisk.push_back(use);
        }
    }
    if (risk)
        findings.push_back({pin, placesOf(atRisk), hazardReason(*risk, atRisk, items)});
}

bool byPinThenPlace(const PinUse &a, const PinUse &b)
{
    if (a.pin != b.pin)
        return a.pin < b.pin;
    if (a.item != b.item)
        return a.item < b.item;
    return a.where->position < b.where->position;
}

// The option must be a whole number from its first character to its last: "12" gives 12, while "12
// " and an empty text give no value.
std::optional<int> optionPin(const std::string &option)
{
    int pin = -1;
    const char *end = option.data() + option.size();
    const auto [ptr, ec] = std::from_chars(option.data(), end, pin);
    if (option.empty() || ec != std::errc{} || ptr != end)
        return std::nullopt;
    return pin;
}

} // namespace

// Returns the findings by ascending pin. The groups hold pointers into `uses`, which must not grow
// or be sorted again once grouping has begun.
std::vector<PinFinding> analysePins(const ItemList &items, std::string_view chip)
{
    std::vector<PinUse> uses = usesOf(items);
    std::sort(uses.begin(), uses.end(), byPinThenPlace);

    std::vector<PinFinding> findings;
    std::vector<const PinUse *> samePin;
    for (std::size_t i = 0; i < uses.size();) {
        samePin.clear();
        std::size_t j = i;
        for (; j < uses.size() && uses[j].pin == uses[i].pin; ++j)
            samePin.push_back(&uses[j]);
        findingsOfPin(samePin, items, chip, findings);
        i = j;
    }
    return findings;
}

// Turns the findings round: entry i holds the indexes into `findings` that concern the item at
// 0-based place i, in ascending order. A place outside 1 to itemCount is passed over, so a list of
// items that has become shorter than the findings does no harm.
std::vector<std::vector<std::size_t>> findingsPerItem(const std::vector<PinFinding> &findings,
                                                      std::size_t itemCount)
{
    std::vector<std::vector<std::size_t>> perItem(itemCount);
    for (std::size_t f = 0; f < findings.size(); ++f) {
        for (std::size_t place : findings[f].items) {
            if (place >= 1 && place <= itemCount)
                perItem[place - 1].push_back(f);
        }
    }
    return perItem;
}

// Returns one text per option, in the same order, so an index into `options` fits the result as
// well. Everything comes back unmarked when `working` is empty or `position` is not one that holds
// a chip pin.
std::vector<std::string> markedPinOptions(const std::vector<std::string> &options,
                                          const ItemList &items, std::size_t itemIndex,
                                          const ItemBytes &working, std::size_t position,
                                          std::string_view chip)
{
    if (working.empty())
        return options;
    const ChipPinPosition *where = chipPinPosition(working[pos::kind], position);
    if (!where)
        return options;

    // The pins the other items use, and those of this item's other positions.
    std::vector<PinUse> uses;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The edited item's stored bytes may differ from `working`, which is added after the loop
        // in their place.
        if (i == itemIndex)
            continue;
        if (const auto bytes = hexStringToList(items[i].value(itemkey::data)))
            collectUses(*bytes, static_cast<std::uint32_t>(i), uses);
    }
    collectUses(working, static_cast<std::uint32_t>(itemIndex), uses);
    // Leaves out the position being edited, or its present pin would be marked as used by the item
    // itself. Positions are compared by address, so chipPinPosition has to point into the same
    // list that collectUses walks.
    std::erase_if(uses, [&](const PinUse &use) {
        return use.item == itemIndex && use.where == where;
    });
    // The edited item was added last whatever its place, and the search for users below needs each
    // pin's uses in item order.
    std::sort(uses.begin(), uses.end(), byPinThenPlace);

    // Taken once for all options: it follows from the position and the item's bytes, not from the
    // pin on offer.
    const std::optional<bool> idleHigh = idleHighOf(*where, working);
    std::vector<std::string> marked;
    marked.reserve(options.size());
    for (const std::string &option : options) {
        const auto pin = optionPin(option);
        // An option that is no number, or whose number means no pin here, is passed on as it
        // stands.
        if (!pin || !holdsPin(*where, *pin)) {
            marked.push_back(option);
            continue;
        }
        std::vector<std::string> marks;
        if (const PinRisk *risk = pinRisk(chip, *pin, where->drive, idleHigh))
            marks.emplace_back(hazardMark(risk->hazard));
        std::vector<std::string> users;
        for (const PinUse &use : uses) {
            if (use.pin != *pin)
                continue;
            const std::string place = std::to_string(use.item + 1);
            // Names an item once even when several of its positions use the pin.
            if (users.empty() || users.back() != place)
                users.push_back(place);
        }
        if (!users.empty()) {
            std::string used = users.size() == 1 ? "used by item " : "used by items ";
            for (std::size_t i = 0; i < users.size(); ++i)
                used += std::string(separator(i, users.size())) + users[i];
            marks.push_back(std::move(used));
        }
        if (marks.empty()) {
            marked.push_back(option);
            continue;
        }
        // There are at most two marks, the hazard before the users, so front() and back() cover
        // both. Option "5" used by places 1, 2 and 4 without a hazard becomes "5 (used by items 1,
        // 2 and 4)".
        std::string text = option + " (" + marks.front();
        if (marks.size() > 1)
            text += ", " + marks.back();
        marked.push_back(text + ")");
    }
    return marked;
}
