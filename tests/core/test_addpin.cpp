/*
 * Checks how a new item is built from the catalogue: the order of the rows, the JSON request a row
 * produces, and the item that comes from that request or from calling createItem directly. The
 * tables in the anonymous namespace hold the expected bytes, names and icons by kind code, and
 * expectedBytes turns them into one full record for a given chip. EveryKindOnEveryChip walks the
 * catalogue over six chip names and compares both routes with those tables. The other tests use
 * literal hex, a pin taken from the request, and requests that must give no item.
 */
#include "addpin.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Lies outside the byte range 0 to 255, so it cannot be mistaken for a real entry. expectedBytes
// has to replace it before a list is turned into hex.
constexpr int X = -1;  // the LED byte: 17 on an ESP8266, 5 on any other chip

// Bytes 0..6 of a new item of each catalogue kind, for every chip but latching.
const std::map<int, ItemBytes> newItemBytes{
    {0, {0, 1, 5, 13, 11, X, 0}},    {1, {1, 1, 5, 13, 0, X, 0}},
    {2, {2, 1, 5, 13, 0, 200, 0}},   {22, {22, 1, 5, 13, 0, 200, 0}},
    {3, {3, 1, 5, 13, 0, 200, 0}},   {4, {4, 1, 5, 13, 0, 200, 0}},
    {5, {5, 1, 12, 13, 0, X, 0}},    {7, {7, 1, 2, 13, 0, X, 0}},
    {9, {9, 1, 2, 13, 0, X, 0}},     {10, {10, 1, 0, 13, 0, X, 0}},
    {11, {11, 1, 17, 13, 0, X, 0}},  {13, {13, 1, 13, 13, 0, X, 0}},
    {16, {16, 1, 16, 13, 0, X, 0}},  {17, {17, 1, 4, 13, 0, X, 0}},
    {19, {19, 1, 27, 13, 0, X, 200}}, {20, {20, 0, 27, 13, 0, X, 0}},
    {21, {21, 1, 21, 13, 4, 5, 0}},  {23, {23, 1, 23, 13, 0, X, 0}},
    {24, {24, 1, 12, 13, 0, 200, 0}}, {25, {25, 1, 12, 13, 0, X, 0}},
};

// A latching item takes its pins from the chip's lists; an unknown chip has none.
const std::map<std::string, ItemBytes> latchingBytes{
    {"ESP8266", {6, 16, 5, 0, 2, 14, 12}},
    {"ESP32", {6, 36, 39, 0, 32, 33, 25}},
    {"ESP32C3", {6, 0, 1, 0, 4, 5, 6}},
    {"ESP32S3", {6, 0, 1, 0, 4, 5, 6}},
    {"", {6, 200, 200, 0, 200, 200, 200}},
    {"esp32", {6, 200, 200, 0, 200, 200, 200}},
};

// Both values are text, the icon number included, because a ConfigItem stores its values as
// strings.
struct Shown {
    std::string name;
    std::string icon;
};
// Read with at(), so a catalogue row without an entry here throws and fails the test. The trailing
// spaces in names such as "FAN " are compared exactly.
const std::map<int, Shown> shownAs{
    {0, {"DHT", "4"}},       {1, {"Alarm Sensor", "57"}}, {2, {"Switch", "71"}},
    {22, {"Switch", "71"}},  {3, {"RGB", "79"}},          {4, {"Dimmer", "71"}},
    {24, {"Dimmer", "71"}},  {5, {"Remote", "4"}},        {6, {"latching", "71"}},
    {7, {"Ir Hub", "71"}},   {11, {"Voltage ", "63"}},    {13, {"FAN ", "63"}},
    {16, {"Sensor", "57"}},  {17, {"Temperature", "63"}}, {9, {"", "4"}},
    {10, {"", "4"}},         {19, {"", "4"}},             {20, {"", "4"}},
    {21, {"", "4"}},         {23, {"", "4"}},             {25, {"", "4"}},
};

// Kind 6 comes whole from its per-chip table; other kinds take their row and get the LED byte
// filled in. Kind 0 on an ESP8266 becomes 0, 1, 5, 13, 11, 17, 0, which is 0001050d0b1100 in hex;
// on an ESP32 the sixth value is 5.
ItemBytes expectedBytes(int kindCode, const std::string &chip)
{
    if (kindCode == 6)
        return latchingBytes.at(chip);
    // A copy, so that filling in one chip's LED byte leaves the shared table ready for the next
    // chip.
    ItemBytes bytes = newItemBytes.at(kindCode);
    for (int &b : bytes)
        if (b == X)
            b = chip == "ESP8266" ? 17 : 5;
    return bytes;
}

} // namespace

TEST(AddPin, CatalogueRowsInOrder)
{
    const std::vector<std::string> labels{
        "Dht(temperature and humidity)", "Contact(Alarm Sensor)", "Relay(Relay or Digital Out)",
        "Digital(Digital PCF)", "RGB(WS2812b)", "Dimmer(duty)", "Remote(ir and rf)", "latching",
        "irhub(ir Hub)", "Wifi Led(pairing and wifi status)", "pairing button", "Analog Sensor",
        "Fan", "Serial Sensor", "DS18b20", "Serial Settings(ESP32)", "Alarm HUB", "inverter",
        "power", "AC Dimmer", "LPS"};
    // The loop below indexes both lists by the same counter, so the test has to stop here if their
    // sizes differ.
    ASSERT_EQ(kindCatalogue.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(kindCatalogue[i].label, labels[i]) << i;
    // Gaps in the numbering (8, 12, 14, 15, 18), the first code past the highest one, 25, then a
    // negative number and the largest byte.
    for (int code : {8, 12, 14, 15, 18, 26, -1, 255})
        EXPECT_FALSE(isCatalogueKind(code)) << code;
}

TEST(AddPin, AddRequestIsCompactTextJson)
{
    const struct {
        int kind;
        const char *json;
    } rows[] = {
        {2, R"j({"name":"Relay(Relay or Digital Out)","type":"switch","v":"5","id":"2"})j"},
        {19, R"j({"name":"Serial Settings(ESP32)","type":"Serial Settings","v":"27","id":"19"})j"},
        {10, R"j({"name":"pairing button","type":"p","v":"0","id":"10"})j"},
        {23, R"j({"name":"power","type":"HLW8032","v":"23","id":"23"})j"},
    };
    // Compared as raw text, so key order and the absence of spaces both count. Each kind listed
    // above needs a catalogue row, because the result of the lookup is dereferenced directly.
    for (const auto &row : rows)
        EXPECT_EQ(addRequestJson(*catalogueRow(row.kind)), row.json);
}

TEST(AddPin, EveryKindOnEveryChip)
{
    // Chip names match by exact case, so "esp32" stands for an unknown chip just as the empty name
    // does.
    for (const std::string chip : {"ESP8266", "ESP32", "ESP32C3", "ESP32S3", "", "esp32"}) {
        for (const KindRow &row : kindCatalogue) {
            SCOPED_TRACE(chip + " kind " + std::to_string(row.c));
            const ConfigItem item = createItem(row.c, chip);
            EXPECT_EQ(item.value("data"), byteListToHexString(expectedBytes(row.c, chip)));
            EXPECT_EQ(item.get("name"), shownAs.at(row.c).name);
            EXPECT_EQ(item.get("Icon"), shownAs.at(row.c).icon);

            std::vector<std::string> keys;
            for (const auto &member : item.members())
                keys.push_back(member.first);
            std::vector<std::string> expectedKeys{"data", "name", "Icon", "Min", "Max", "Unit"};
            // Kind 16 carries two more keys, appended after Unit; the lists are compared in order,
            // so their place matters too.
            if (row.c == 16)
                expectedKeys.insert(expectedKeys.end(), {"step", "vari"});
            EXPECT_EQ(keys, expectedKeys);
            EXPECT_EQ(item.value("Min"), "0");
            EXPECT_EQ(item.value("Max"), "100");
            EXPECT_EQ(item.value("Unit"), "V");

            // The catalogue's tap gives the same item.
            EXPECT_EQ(itemFromAddRequest(addRequestJson(row), chip), item);
        }
    }
}

TEST(AddPin, NewItemsAsTheUserMeetsThem)
{
    // Written out by hand, independent of expectedBytes. For kind 6 on an ESP32 the values 6, 36,
    // 39, 0, 32, 33, 25 read 06 24 27 00 20 21 19.
    const struct {
        int kind;
        const char *chip;
        const char *data;
    } rows[] = {
        {2, "ESP8266", "0201050d00c800"}, {0, "ESP8266", "0001050d0b1100"},
        {0, "ESP32", "0001050d0b0500"},   {0, "", "0001050d0b0500"},
        {6, "ESP32", "06242700202119"},   {16, "ESP32C3", "1001100d000500"},
        {21, "ESP8266", "1501150d040500"}, {21, "ESP32S3", "1501150d040500"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(createItem(row.kind, row.chip).value("data"), row.data) << row.kind << row.chip;

    const ConfigItem relay = createItem(2, "ESP8266");
    EXPECT_EQ(relay, (ConfigItem{{"data", "0201050d00c800"}, {"name", "Switch"}, {"Icon", "71"},
                                 {"Min", "0"}, {"Max", "100"}, {"Unit", "V"}}));
    const ConfigItem serial = createItem(16, "ESP32");
    EXPECT_EQ(serial.get("step"), "1");
    EXPECT_EQ(serial.get("vari"), "int");
}

TEST(AddPin, RequestDefaultPinIsUsed)
{
    // The request's v becomes byte 2: 12 is written as 0c where the catalogue's own default for
    // kind 2 would give 05. The name and type match no row, and the item is still made.
    const auto item = itemFromAddRequest(R"j({"name":"x","type":"y","v":"12","id":"2"})j", "ESP8266");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value("data"), "02010c0d00c800");
}

TEST(AddPin, RefusesBadRequests)
{
    // Covers text that is not a JSON object, a missing id or v, numbers where strings are
    // expected, a pin above 255, codes outside the catalogue and an id too large for a 64-bit
    // integer. "2 " and "+2" show that an id has to be digits alone.
    for (const char *bad : {
             "", "not json", "[]", R"j("2")j", R"j({"id":"2"})j", R"j({"v":"5"})j",
             R"j({"id":2,"v":"5"})j", R"j({"id":"2","v":5})j", R"j({"id":"x","v":"5"})j",
             R"j({"id":"2 ","v":"5"})j", R"j({"id":"+2","v":"5"})j", R"j({"id":"2","v":"256"})j",
             R"j({"id":"-1","v":"5"})j", R"j({"id":"14","v":"5"})j", R"j({"id":"12","v":"5"})j",
             R"j({"id":"","v":"5"})j", R"j({"id":"99999999999999999999","v":"5"})j"})
        EXPECT_FALSE(itemFromAddRequest(bad, "ESP8266").has_value()) << bad;
}
