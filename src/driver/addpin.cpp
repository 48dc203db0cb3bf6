/*
 * Builds new configuration items from the kind catalogue. A catalogue row becomes a JSON request
 * in addRequestJson, and itemFromAddRequest checks such a request and creates the item; createItem
 * does the same straight from a kind code. Both ways meet in newItemBytes, which lays out the
 * record, and itemFromBytes, which wraps it with the texts shown to the user.
 */
#include "addpin.h"

#include "bytelayout.h"
#include "cachehalper.h"
#include "hex.h"
#include "itemsjson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace {

// New items start as K, 1, V, 13, (K == 0 ? 11 : 0), (ESP8266 ? 17 : 5), 0.
constexpr int baseByte1 = 1;
constexpr int baseByte3 = 13;
constexpr int dhtDefaultModel = dht11;
constexpr int ledPinOnEsp8266 = 17;
constexpr int ledPinElsewhere = 5;
// The positions in the two tables below index a record of this length, so they must stay under 7.
constexpr std::size_t newItemLength = 7;

// Fixed values some kinds replace after the base record is built, applied in this order.
struct ByteOverride {
    int kind;
    std::size_t position;
    int value;
};

constexpr std::array<ByteOverride, 10> byteOverrides{{
    {kind::relay, 5, noPin},          // no indicator LED
    {kind::digitalPcf, 5, noPin},
    {kind::rgb, 5, noPin},
    {kind::dimmer, 5, noPin},
    {kind::acDimmer, 5, noPin},
    {kind::serialSettings, 6, noPin}, // no RS485 pin
    {kind::alarmHub, 1, 0},           // GPRS off
    {kind::inverter, 4, 4},           // RX pin
    {kind::inverter, 5, 5},           // TX pin
    {kind::latching, 3, activeHigh},
}};

// A latching item takes its pins from the chip's lists by position.
struct ListPin {
    std::size_t position;
    std::string_view list;
    std::size_t entry;
};

// Position 3 is absent because its value comes from byteOverrides. Position 2 is listed, so the
// default pin of a latching item is replaced.
constexpr std::array<ListPin, 5> latchingPins{{
    {1, pinlist::output, 0},
    {2, pinlist::output, 1},
    {4, pinlist::input, 4},
    {5, pinlist::input, 5},
    {6, pinlist::input, 6},
}};

// Takes the whole text or nothing: "12" gives 12, while "", "5x", " 5", "-1" and "256" give no
// value.
std::optional<int> decimalByte(std::string_view text)
{
    int value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > 255)
        return std::nullopt;
    return value;
}

// An unknown chip has no pin lists; a missing or non-numeric entry becomes "no pin"
// rather than a guess, so the item is valid and the user picks the pins in the editor.
int listPin(std::string_view list, std::size_t entry, std::string_view ctype)
{
    const PinList pins = gettype(list, ctype);
    if (entry >= pins.size())
        return noPin;
    return decimalByte(pins[entry]).value_or(noPin);
}

ItemBytes newItemBytes(int kindCode, int defaultPin, std::string_view ctype)
{
    // A DHT on pin 5 of an ESP8266 becomes 0, 1, 5, 13, 11, 17, 0; elsewhere the 17 is a 5.
    ItemBytes bytes(newItemLength, 0);
    bytes[0] = kindCode;
    bytes[1] = baseByte1;
    bytes[2] = defaultPin;
    bytes[3] = baseByte3;
    bytes[4] = kindCode == kind::dht ? dhtDefaultModel : 0;
    bytes[5] = ctype == chips::esp8266 ? ledPinOnEsp8266 : ledPinElsewhere;
    bytes[6] = 0;
    // Runs through all rows without stopping, since a kind can have several: the inverter gets
    // both its RX and its TX pin this way.
    for (const ByteOverride &o : byteOverrides)
        if (o.kind == kindCode)
            bytes[o.position] = o.value;
    if (kindCode == kind::latching)
        for (const ListPin &p : latchingPins)
            bytes[p.position] = listPin(p.list, p.entry, ctype);
    return bytes;
}

// The first byte is the kind code, and it selects the name and icon. Numbers such as the range are
// stored as text.
ConfigItem itemFromBytes(const ItemBytes &bytes)
{
    const KindPresentation &shown = presentationOf(bytes[0]);
    ConfigItem item{
        {itemkey::data, byteListToHexString(bytes)},
        {itemkey::name, std::string(shown.name)},
        {itemkey::icon, std::string(shown.icon)},
        {itemkey::min, "0"},
        {itemkey::max, "100"},
        {itemkey::unit, "V"},
    };
    if (bytes[0] == kind::serialSensor) {
        item.set(itemkey::step, "1");
        item.set(itemkey::vari, "int");
    }
    return item;
}

std::optional<int> requestNumber(const nlohmann::json &request, const char *key)
{
    auto it = request.find(key);
    // Only text is accepted: "v":"5" is read, while "v":5 gives no value.
    if (it == request.end() || !it->is_string())
        return std::nullopt;
    return decimalByte(it->get_ref<const std::string &>());
}

} // namespace

const KindRow *catalogueRow(int kindCode)
{
    auto it = std::find_if(kindCatalogue.begin(), kindCatalogue.end(),
                           [&](const KindRow &row) { return row.c == kindCode; });
    return it == kindCatalogue.end() ? nullptr : &*it;
}

bool isCatalogueKind(int kindCode)
{
    return catalogueRow(kindCode) != nullptr;
}

const KindPresentation &presentationOf(int kindCode)
{
    // A kind without its own entry, such as 10, gets the default with an empty name and icon "4".
    auto it = std::find_if(kindPresentations.begin(), kindPresentations.end(),
                           [&](const KindPresentation &p) { return p.kind == kindCode; });
    return it == kindPresentations.end() ? defaultPresentation : *it;
}

std::string addRequestJson(const KindRow &row)
{
    // The ordered type keeps the keys as inserted. The DS18b20 row gives name "DS18b20", type
    // "ds", v "4" and id "17", the numbers as text because requestNumber reads nothing else.
    nlohmann::ordered_json request;
    request["name"] = std::string(row.label);
    request["type"] = std::string(row.type);
    request["v"] = std::to_string(row.v);
    request["id"] = std::to_string(row.c);
    return compactJson(request);
}

std::optional<ConfigItem> itemFromAddRequest(std::string_view requestJson, std::string_view ctype)
{
    // The false argument turns exceptions off: malformed text gives a discarded value, which the
    // object test then rejects.
    const nlohmann::json request = nlohmann::json::parse(requestJson, nullptr, false);
    if (!request.is_object())
        return std::nullopt;
    const std::optional<int> kindCode = requestNumber(request, "id");
    const std::optional<int> defaultPin = requestNumber(request, "v");
    // The kind must be in the catalogue, but the pin may be any number from 0 to 255, not just the
    // catalogue's default.
    if (!kindCode || !defaultPin || !isCatalogueKind(*kindCode))
        return std::nullopt;
    return itemFromBytes(newItemBytes(*kindCode, *defaultPin, ctype));
}

ConfigItem createItem(int kindCode, std::string_view ctype)
{
    const KindRow *row = catalogueRow(kindCode);
    // The record holds bytes, so the code is limited to their range. The row is looked up with the
    // code as given: 300 finds none and yields kind byte 255 with default pin 0.
    const int code = std::clamp(kindCode, 0, 255);
    return itemFromBytes(newItemBytes(code, row ? row->v : 0, ctype));
}
