/*
 * Tests the generator that turns a list of config items into a JSON description (fullwidget) and a
 * list of data texts (deviceConfig), in an Online and a File variant. The first byte of an item's
 * data decides its kind, and switches and sensors are numbered separately from "0". Generation
 * writes "idc" back into the list it is given, so a test either goes through generate, which works
 * on a copy, or passes a list of its own. Results are compared as a Summary, as compact JSON text
 * or against stored golden fixtures.
 */
#include "addpin.h"
#include "digest.h"
#include "errorhandle.h"
#include "hex.h"
#include "itemsjson.h"
#include "widget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

namespace {

// A file that cannot be opened gives empty text here, so a wrong fixture path shows up as a failed
// parse or comparison in the caller. Binary mode keeps the bytes as stored, which the golden
// comparisons depend on.
std::string readFixture(const std::string &name)
{
    std::ifstream in(std::string(DAZ_TEST_DATA) + "/items/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixes the board name, so that cases differ in the kind alone.
ConfigItem newItem(int kindCode)
{
    return createItem(kindCode, "ESP8266");
}

// Takes the item by value and returns the changed copy, so it can be wrapped around newItem and
// leaves a caller's own item as it was.
ConfigItem withData(ConfigItem item, const std::string &hex)
{
    item.set("data", hex);
    return item;
}

// Keeps the order of the entries. at() throws on a missing key and get throws on null or a number,
// so this suits members that must be text; a null name has to be checked directly, as
// MissingNameOrIconIsNull does.
Texts membersOf(const json &entries, const char *key)
{
    Texts values;
    for (const json &entry : entries)
        values.push_back(entry.at(key).get<std::string>());
    return values;
}

// The parts of a description most cases look at.
struct Summary {
    std::string type;
    Texts switchTypes;
    Texts switchIds;
    Texts sensorIds;
    // Spelled like the JSON key it is read from. Order counts, and a code may occur twice, as in
    // the File case with a relay and a contact.
    Texts suppurt;
    Texts settings;
    std::string name;
    // Compares all members, the vectors in sequence, so one EXPECT_EQ covers a whole table row.
    bool operator==(const Summary &) const = default;
};

// GoogleTest prints a Summary through this operator when a comparison fails. It has to live in the
// namespace of Summary to be found.
std::ostream &operator<<(std::ostream &out, const Summary &s)
{
    auto list = [&](const char *label, const Texts &texts) {
        out << " " << label << "[";
        for (const std::string &t : texts)
            out << t << ",";
        out << "]";
    };
    out << "type " << s.type;
    list("switchTypes", s.switchTypes);
    list("switchIds", s.switchIds);
    list("sensorIds", s.sensorIds);
    list("suppurt", s.suppurt);
    list("settings", s.settings);
    return out << " name " << s.name;
}

// Reduces a description to what the table rows compare. The lookups use at(), so a description
// that lacks one of these members throws and fails the test instead of passing as empty.
Summary summarise(const json &widget)
{
    Summary s;
    s.type = widget.at("type").get<std::string>();
    s.switchTypes = membersOf(widget.at("switchs"), "type");
    s.switchIds = membersOf(widget.at("switchs"), "id");
    s.sensorIds = membersOf(widget.at("sensors"), "id");
    s.suppurt = widget.at("suppurt").get<Texts>();
    s.settings = membersOf(widget.at("settings"), "name");
    s.name = widget.at("name").get<std::string>();
    return s;
}

// The list comes by value, so the "idc" members written during generation land in this copy and
// the caller can use the same list for the other variant. A test that looks at "idc" must call the
// generator itself.
Generation generate(ItemList items, WidgetVariant variant, const std::string &name = "")
{
    return generateWidget(items, name, "5", variant);
}

// The order of the names matters, since they are compared in sequence. fileSettings applies to
// File without an alarm hub; a hub with GPRS gives gprsSettings in both variants.
const Texts twoSettings{"Notifictions", "Alarms"};
const Texts fileSettings{"Notifictions", "Alarms", "Toggle Switch"};
const Texts alarmSettings{"Notifictions", "Alarms", "Sound", "Alarm Time", "Volume"};
const Texts gprsSettings{"Notifictions", "Alarms", "Sound", "Alarm Time", "Volume", "Call", "SMS"};

// The parentheses select the count-and-value constructor: count copies of one relay.
ItemList relays(int count)
{
    return ItemList(count, newItem(2));
}

// A list of one bus item whose second byte is the number of sensors on it: dsBus(3) starts with
// the bytes 17 and 3, and that one item yields three sensor entries.
ItemList dsBus(int count)
{
    return {withData(newItem(17), byteListToHexString({17, count, 4, 13, 0, 17, 0}))};
}

} // namespace

// deviceConfig holds the data texts of the included kinds, unchanged and in list order.
// "19010c0d001100" starts with hex 19, kind 25, and is left out without an error, as are 0e and
// unknown kinds such as ff.
TEST(DeviceConfig, ItemDataInListOrder)
{
    const struct {
        const char *what;
        Texts data;
        Texts expected;
    } rows[] = {
        {"relay and DHT", {"0201050d00c800", "0001050d0b1100"}, {"0201050d00c800", "0001050d0b1100"}},
        {"relay, wifi led, relay", {"0201050d00c800", "0901020d001100", "0201040d00c800"},
         {"0201050d00c800", "0901020d001100", "0201040d00c800"}},
        {"one element for four bus sensors", {"1104040d001100"}, {"1104040d001100"}},
        {"LPS and three-input left out", {"19010c0d001100", "0201050d00c800", "0e01020300", "0001050d0b1100"},
         {"0201050d00c800", "0001050d0b1100"}},
        {"unknown kinds left out", {"08010203", "0f0102", "1a01", "ff00", "0a01000d001100"}, {"0a01000d001100"}},
        {"upper case kept", {"0201050D00C800", "0B01110d001100"}, {"0201050D00C800", "0B01110d001100"}},
        {"only LPS", {"19010c0d001100"}, {}},
        {"every included kind",
         {"0001", "0101", "0201", "0301", "0401", "0501", "0601", "0701", "0901", "0a01", "0b0100000000",
          "0c01", "0d01", "1001", "1101", "1301", "1401", "150100000000", "1601", "1701", "1801"},
         {"0001", "0101", "0201", "0301", "0401", "0501", "0601", "0701", "0901", "0a01", "0b0100000000",
          "0c01", "0d01", "1001", "1101", "1301", "1401", "150100000000", "1601", "1701", "1801"}},
    };
    for (const auto &row : rows) {
        // A serial sensor's record has every member any kind reads.
        ItemList items;
        for (const std::string &hex : row.data)
            items.push_back(withData(newItem(16), hex));
        for (WidgetVariant variant : {WidgetVariant::Online, WidgetVariant::File}) {
            const Generation g = generate(items, variant);
            // The message is evaluated only when the assertion fails, so *g.error is read just
            // when there is an error to read.
            ASSERT_FALSE(g.error) << row.what << ": " << *g.error;
            EXPECT_EQ(g.deviceConfig, row.expected) << row.what;
        }
    }
}

// Covers how the mix of items sets the type, the ids and the capability codes. Two relays and a
// DHT give switch ids 0 and 1 and, counted separately, sensor ids 0 and 1. Two relays add the code
// "0" once, not twice.
TEST(Widget, DeviceTypesIdsAndCapabilities)
{
    using V = WidgetVariant;
    // The meter stands before the relay, yet Online still gives "poswitch1" with four sensors.
    // File describes no sensors for the meter, which leaves a plain "1socket".
    ItemList relayAndPower{newItem(23), newItem(2)};
    ItemList remoteRelay{newItem(5), newItem(2)};
    ItemList twoRelaysDht = relays(2);
    twoRelaysDht.push_back(newItem(0));
    // The hub comes first in the list, but its entry still follows the relay's and takes switch id
    // 1.
    ItemList hubRelay{newItem(7), newItem(2)};
    ItemList contactAndBus{newItem(1)};
    // dsBus returns a list, so front() takes out its single item.
    contactAndBus.push_back(dsBus(3).front());
    ItemList gprsHub{withData(newItem(20), "14011b0d001100")};
    // A loaded file may hold any byte there; the window shows "active" for all but 0.
    ItemList gprsByteThree{withData(newItem(20), "14031b0d001100")};
    // A newly created alarm hub has GPRS off, so its row expects alarmSettings and no "gprs" code.
    ItemList quietHub{newItem(20)};
    ItemList relayContact{newItem(2), newItem(1)};
    ItemList relayDimmer{newItem(2), newItem(4)};
    // The first hub turns GPRS on, the second has it off, and the last one decides: the "gprs"
    // code and the Call and SMS settings are both gone.
    ItemList twoHubsGprsOff{withData(newItem(20), "14011b0d001100"), newItem(20)};

    const struct {
        const char *what;
        ItemList items;
        V variant;
        // Filled by position: type, switchTypes, switchIds, sensorIds, suppurt, settings, name.
        // Reordering the members of Summary would put these values in the wrong places.
        Summary expected;
    } rows[] = {
        {"one relay", relays(1), V::Online, {"1socket", {"bool"}, {"0"}, {}, {"0"}, twoSettings, "1socket"}},
        {"one relay, file", relays(1), V::File, {"1socket", {"bool"}, {"0"}, {}, {"0", "3"}, fileSettings, "1socket"}},
        {"two relays", relays(2), V::Online, {"2socket", {"bool", "bool"}, {"0", "1"}, {}, {"0"}, twoSettings, "2socket"}},
        {"three relays", relays(3), V::Online, {"3switch", Texts(3, "bool"), {"0", "1", "2"}, {}, {"0"}, twoSettings, "3switch"}},
        {"four relays", relays(4), V::Online, {"4switch", Texts(4, "bool"), {"0", "1", "2", "3"}, {}, {"0"}, twoSettings, "4switch"}},
        {"five relays", relays(5), V::Online, {"Automtion", Texts(5, "bool"), {"0", "1", "2", "3", "4"}, {}, {"0"}, twoSettings, "Automtion"}},
        {"six relays", relays(6), V::Online, {"6switch", Texts(6, "bool"), {"0", "1", "2", "3", "4", "5"}, {}, {"0"}, twoSettings, "6switch"}},
        {"seven relays", relays(7), V::Online, {"Automtion", Texts(7, "bool"), {"0", "1", "2", "3", "4", "5", "6"}, {}, {"0"}, twoSettings, "Automtion"}},
        {"eight relays", relays(8), V::Online, {"8switch", Texts(8, "bool"), {"0", "1", "2", "3", "4", "5", "6", "7"}, {}, {"0"}, twoSettings, "8switch"}},
        {"relay and dimmer", relayDimmer, V::Online, {"Automtion", {"bool", "percentcont"}, {"0", "1"}, {}, {"0"}, twoSettings, "Automtion"}},
        {"two relays and DHT", twoRelaysDht, V::Online, {"Automtion", {"bool", "bool"}, {"0", "1"}, {"0", "1"}, {"0", "1", "c"}, twoSettings, "Automtion"}},
        {"power meter and relay", relayAndPower, V::Online, {"poswitch1", {"bool"}, {"0"}, {"0", "1", "2", "3"}, {"0", "1"}, twoSettings, "poswitch1"}},
        {"power meter and relay, file", relayAndPower, V::File, {"1socket", {"bool"}, {"0"}, {}, {"0", "3"}, fileSettings, "1socket"}},
        {"two power meters and relay", {newItem(23), newItem(23), newItem(2)}, V::Online,
         {"Automtion", {"bool"}, {"0"}, {"0", "1", "2", "3", "4", "5", "6", "7"}, {"0", "1"}, twoSettings, "Automtion"}},
        {"power meter alone", {newItem(23)}, V::Online, {"Automtion", {}, {}, {"0", "1", "2", "3"}, {}, twoSettings, "Automtion"}},
        {"single dimmer", {newItem(4)}, V::Online, {"Dimmer", {"percentcont"}, {"0"}, {}, {"0"}, twoSettings, "Dimmer"}},
        {"single AC dimmer", {newItem(24)}, V::Online, {"Dimmer", {"percentcont"}, {"0"}, {}, {"0"}, twoSettings, "Dimmer"}},
        {"single fan", {newItem(13)}, V::Online, {"Dimmer", {"percentcont"}, {"0"}, {}, {"0"}, twoSettings, "Dimmer"}},
        {"single RGB", {newItem(3)}, V::Online, {"color", {"rgb"}, {"0"}, {}, {"0"}, twoSettings, "color"}},
        {"single latching", {newItem(6)}, V::Online, {"curtain", {"latching"}, {"0"}, {}, {"0"}, twoSettings, "curtain"}},
        {"single digital PCF", {newItem(22)}, V::Online, {"1socket", {"bool"}, {"0"}, {}, {"0"}, twoSettings, "1socket"}},
        {"single IR hub", {newItem(7)}, V::Online, {"irhub", {"irhub"}, {"0"}, {}, {}, twoSettings, "irhub"}},
        {"IR hub and relay", hubRelay, V::Online, {"Automtion", {"bool", "irhub"}, {"0", "1"}, {}, {"2", "0"}, twoSettings, "Automtion"}},
        {"IR hub and relay, file", hubRelay, V::File, {"Automtion", {"bool", "irhub"}, {"0", "1"}, {}, {"2", "0", "3"}, fileSettings, "Automtion"}},
        {"remote and relay", remoteRelay, V::Online, {"1socket", {"bool"}, {"0"}, {}, {"2", "0"}, twoSettings, "1socket"}},
        {"remote without switches", {newItem(5), newItem(0)}, V::Online, {"Automtion", {}, {}, {"0", "1"}, {"c"}, twoSettings, "Automtion"}},
        {"remote alone", {newItem(5)}, V::Online, {"Automtion", {}, {}, {}, {}, twoSettings, "Automtion"}},
        {"empty list", {}, V::Online, {"Automtion", {}, {}, {}, {}, twoSettings, "Automtion"}},
        {"empty list, file", {}, V::File, {"Automtion", {}, {}, {}, {}, fileSettings, "Automtion"}},
        {"alarm hub with GPRS", gprsHub, V::Online, {"Automtion", {}, {}, {}, {"3", "gprs"}, gprsSettings, "Automtion"}},
        {"alarm hub with GPRS, file", gprsHub, V::File, {"Automtion", {}, {}, {}, {"3", "gprs"}, gprsSettings, "Automtion"}},
        {"alarm hub with GPRS byte 3", gprsByteThree, V::Online, {"Automtion", {}, {}, {}, {"3", "gprs"}, gprsSettings, "Automtion"}},
        {"alarm hub without GPRS", quietHub, V::Online, {"Automtion", {}, {}, {}, {"3"}, alarmSettings, "Automtion"}},
        {"later alarm hub sets GPRS again", twoHubsGprsOff, V::Online, {"Automtion", {}, {}, {}, {"3"}, alarmSettings, "Automtion"}},
        {"contact and three bus sensors", contactAndBus, V::Online,
         {"Automtion", {}, {}, {"0", "1", "2", "3"}, {"3", "c"}, twoSettings, "Automtion"}},
        {"bus with no sensors", dsBus(0), V::Online, {"Automtion", {}, {}, {}, {"c"}, twoSettings, "Automtion"}},
        {"relay and contact, file: 3 twice", relayContact, V::File,
         {"Automtion", {"bool"}, {"0"}, {"0"}, {"0", "3", "1", "3"}, fileSettings, "Automtion"}},
        {"inverter", {newItem(21)}, V::Online,
         {"Automtion", {}, {}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {"c"}, twoSettings, "Automtion"}},
        {"inverter, file", {newItem(21)}, V::File, {"Automtion", {}, {}, {"0"}, {"c"}, fileSettings, "Automtion"}},
        {"device name wins", relays(1), V::Online, {"1socket", {"bool"}, {"0"}, {}, {"0"}, twoSettings, "Kitchen"}},
    };
    for (const auto &row : rows) {
        // The Kitchen row alone passes a device name. With an empty name the description falls
        // back to its type, which is why the other rows repeat the type as their last value.
        const std::string name = row.expected.name == "Kitchen" ? "Kitchen" : "";
        const Generation g = generate(row.items, row.variant, name);
        ASSERT_FALSE(g.error) << row.what << ": " << *g.error;
        EXPECT_EQ(summarise(g.fullwidget), row.expected) << row.what;
    }
}

// ordered_json keeps insertion order, so the keys come out as the generator wrote them. With plain
// nlohmann::json they would be sorted and this check would say nothing about the order.
TEST(Widget, MemberOrderAndDeviceIcon)
{
    ItemList items = relays(1);
    const Generation g = createwidget(items, "", "17");
    Texts keys;
    for (const auto &member : g.fullwidget.items())
        keys.push_back(member.key());
    EXPECT_EQ(keys, (Texts{"type", "Icon", "settings", "switchs", "sensors", "suppurt", "name"}));
    EXPECT_EQ(g.fullwidget.at("Icon"), "17");
    EXPECT_EQ(compactJson(g.fullwidget.at("settings")[0]),
              R"({"type":"b","value":true,"id":"0","name":"Notifictions"})");
}

// The phone app knows each setting by its id: every setting, with its id, type and value, in
// the description that offers it.
TEST(Widget, EverySettingKeepsItsId)
{
    // An id is unique within one description, not across them: "Alarm Time" and "Toggle Switch"
    // are both "3", but the first comes with an alarm hub and the second with File when there is
    // no hub.
    const std::pair<const char *, const char *> expected[] = {
        {"Notifictions", R"({"type":"b","value":true,"id":"0","name":"Notifictions"})"},
        {"Alarms", R"({"type":"b","value":true,"id":"1","name":"Alarms"})"},
        {"Sound", R"({"type":"b","value":true,"id":"2","name":"Sound"})"},
        {"Alarm Time", R"({"type":"sv","value":"1","id":"3","name":"Alarm Time"})"},
        {"Volume", R"({"type":"sv","value":"0","id":"4","name":"Volume"})"},
        {"Call", R"({"type":"b","value":true,"id":"5","name":"Call"})"},
        {"SMS", R"({"type":"b","value":true,"id":"6","name":"SMS"})"},
        {"Toggle Switch", R"({"type":"b","value":true,"id":"3","name":"Toggle Switch"})"},
    };
    // Keyed by name, so settings that both descriptions offer fold into one entry. Seven from the
    // GPRS hub and "Toggle Switch" from the relay in File make eight.
    std::map<std::string, std::string> offered;
    // ItemList is written out so that both pairs have the same type, which a braced list in a
    // range-based for needs.
    for (const auto &[items, variant] : {std::pair{ItemList{withData(newItem(20), "14011b0d001100")}, WidgetVariant::Online},
                                         std::pair{relays(1), WidgetVariant::File}}) {
        const Generation g = generate(items, variant);
        ASSERT_FALSE(g.error) << *g.error;
        for (const json &setting : g.fullwidget.at("settings"))
            offered[setting.at("name").get<std::string>()] = compactJson(setting);
    }
    for (const auto &[name, entry] : expected)
        EXPECT_EQ(offered[name], entry) << name;
    // The loop above inserts empty text for an expected name that was not offered, so by now the
    // map holds all names of the table and a different size can only mean an extra one.
    EXPECT_EQ(offered.size(), std::size(expected)) << "a setting the table does not know";
}

// One item per row, described alone. The fifth data byte of an analog item is its mode: in
// "0b01110d021100" it is 02 and gives "C", while 00 gives "V", 01 gives "%" and the unknown 09
// falls back to volts. Percent takes the range 0 to 100 instead of the item's Min and Max. Of the
// analog rows, just volts in Online carries "step" and "vari".
TEST(Widget, SensorEntries)
{
    auto analog = [](const char *hex, const char *min, const char *max) {
        ConfigItem item = withData(newItem(11), hex);
        item.set("Min", min);
        item.set("Max", max);
        return item;
    };
    // Kind 16 supplies the other members a serial entry needs. "int", "double" and "bool" pass
    // through, "float" becomes "int", and "bool" also changes the type of the entry.
    auto serial = [](const char *vari) {
        ConfigItem item = newItem(16);
        item.set("vari", vari);
        return item;
    };
    const struct {
        const char *what;
        ConfigItem item;
        WidgetVariant variant;
        std::string entry;
    } rows[] = {
        {"analog volts", analog("0b01110d001100", "3", "12"), WidgetVariant::Online,
         R"({"name":"Voltage ","type":"numerical","Icon":"63","acctype":"sensor","id":"0","value":"1","Min":"3","Max":"12","Units":"V","step":"0.2","vari":"double"})"},
        {"analog volts, file", analog("0b01110d001100", "3", "12"), WidgetVariant::File,
         R"({"name":"Voltage ","type":"numerical","Icon":"63","acctype":"sensor","id":"0","value":"1","Min":"3","Max":"12","Units":"V"})"},
        {"analog percent ignores the range", analog("0b00110d011100", "3", "12"), WidgetVariant::Online,
         R"({"name":"Voltage ","type":"numerical","Icon":"63","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"%"})"},
        {"analog NTC", analog("0b01110d021100", "-5", "90"), WidgetVariant::Online,
         R"({"name":"Voltage ","type":"numerical","Icon":"63","acctype":"sensor","id":"0","value":"1","Min":"-5","Max":"90","Units":"C"})"},
        {"analog unknown mode reads as volts", analog("0b01110d091100", "0", "5"), WidgetVariant::File,
         R"({"name":"Voltage ","type":"numerical","Icon":"63","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"5","Units":"V"})"},
        {"serial int", serial("int"), WidgetVariant::Online,
         R"({"name":"Sensor","type":"numerical","Icon":"57","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"V","step":"1","vari":"int"})"},
        {"serial double", serial("double"), WidgetVariant::Online,
         R"({"name":"Sensor","type":"numerical","Icon":"57","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"V","step":"1","vari":"double"})"},
        {"serial bool", serial("bool"), WidgetVariant::File,
         R"({"name":"Sensor","type":"bool","Icon":"57","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"V","step":"1","vari":"bool"})"},
        {"serial other vari reads as int", serial("float"), WidgetVariant::Online,
         R"({"name":"Sensor","type":"numerical","Icon":"57","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"V","step":"1","vari":"int"})"},
        {"inverter in the file is an analog value", withData(newItem(21), "1501150d010500"), WidgetVariant::File,
         R"({"name":"","type":"numerical","Icon":"4","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"%"})"},
    };
    for (const auto &row : rows) {
        const Generation g = generate({row.item}, row.variant);
        ASSERT_FALSE(g.error) << row.what << ": " << *g.error;
        // The index below is not range-checked on a const json array, so the size has to be
        // settled first.
        ASSERT_EQ(g.fullwidget.at("sensors").size(), 1u) << row.what;
        // Comparing text rather than values also fixes the member order and the quoting: Min is
        // "3", not 3.
        EXPECT_EQ(compactJson(g.fullwidget.at("sensors")[0]), row.entry) << row.what;
    }
}

// Calls createwidget on a named list, because the "idc" members are inspected afterwards.
TEST(Widget, ContactAndBusTemperatureNamesAndIds)
{
    ItemList items{newItem(1), dsBus(3).front()};
    const Generation g = createwidget(items, "", "5");
    ASSERT_FALSE(g.error);
    const json &sensors = g.fullwidget.at("sensors");
    EXPECT_EQ(compactJson(sensors[0]),
              R"({"name":"Alarm Sensor","type":"bool","Icon":"57","acctype":"sensor","id":"0","value":"false","Min":"0","Max":"1","Units":"Units"})");
    // The number in a bus name counts from 1 within that bus and is not the id. Here "temperature
    // 1" has id "1" only because the contact took "0"; with a DHT in front the two would differ.
    EXPECT_EQ(membersOf(sensors, "name"), (Texts{"Alarm Sensor", "temperature 1", "temperature 2", "temperature 3"}));
    // The contact has one entry, so it can carry that entry's id. The bus item stands for three
    // sensors and gets no "idc".
    EXPECT_EQ(items[0].get("idc"), "0");
    EXPECT_FALSE(items[1].contains("idc"));
}

// Several hubs share one switch entry, placed after the ordinary switches. The relay takes id 0
// and the shared entry id 1, although a hub opens the list.
TEST(Widget, OneIrHubEntryNamedAfterTheLastHub)
{
    ConfigItem first = newItem(7);
    ConfigItem second = newItem(7);
    second.set("name", "Salon");
    second.set("Icon", "90");
    ItemList items{first, newItem(2), second};
    const Generation g = createwidget(items, "", "5");
    ASSERT_FALSE(g.error);
    const json &switches = g.fullwidget.at("switchs");
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(compactJson(switches[1]),
              R"({"name":"Salon","type":"irhub","acctype":"switch","id":"1","value":"0","icon":"90","min":"0","max":"100","Units":"%"})");
    // Sharing an entry drops no data: both hubs and the relay keep their own text in deviceConfig.
    EXPECT_EQ(g.deviceConfig.size(), 3u);
}

// An item with a single numbered entry gets that entry's id as "idc". In this list kind 0 uses up
// sensor ids 0 and 1, so the contact, kind 1, gets "2", while the relay, kind 2, opens the
// separate switch count with "0".
TEST(Widget, IdcWrittenIntoTheItems)
{
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 16, 17, 19, 20, 21, 22, 23, 24, 25};
    ItemList online;
    for (int k : kinds)
        online.push_back(newItem(k));
    // Copied before the first generation, so the File run starts from items without "idc" and
    // cannot pass on values left by the Online run.
    ItemList file = online;

    ASSERT_FALSE(createwidget(online, "", "5").error);
    ASSERT_FALSE(createwidgetx(file, "", "5").error);
    const struct {
        int kind;
        const char *online;  // "" = no "idc"
        // Kind 21 is the row where the variants differ: Online splits the inverter into many
        // sensors and writes no "idc", File describes it as one analog value with id "6".
        const char *file;
    } expected[] = {
        {0, "", ""},    {1, "2", "2"},  {2, "0", "0"},  {3, "1", "1"},   {4, "2", "2"},
        {5, "", ""},    {6, "3", "3"},  {7, "", ""},    {9, "", ""},     {10, "", ""},
        {11, "3", "3"}, {13, "4", "4"}, {16, "4", "4"}, {17, "", ""},    {19, "", ""},
        {20, "", ""},   {21, "", "6"},  {22, "5", "5"}, {23, "", ""},    {24, "6", "6"},
        {25, "", ""},
    };
    // The table and the lists run in parallel by index, so their sizes must agree before the loop.
    ASSERT_EQ(std::size(expected), online.size());
    for (std::size_t i = 0; i < online.size(); ++i) {
        EXPECT_EQ(online[i].value("idc"), expected[i].online) << "kind " << expected[i].kind;
        EXPECT_EQ(file[i].value("idc"), expected[i].file) << "kind " << expected[i].kind;
    }

    // A later generation replaces "idc" in place; the member order stays.
    ItemList again{online[2], online[1]};
    ASSERT_FALSE(createwidget(again, "", "5").error);
    // The contact carried "2" from the long list. Here it is the first sensor, so its id is "0".
    EXPECT_EQ(again[1].value("idc"), "0");
    EXPECT_EQ(again[1].members().back().first, "idc");
    // Seven with "idc" counted; appending a second one would make eight.
    EXPECT_EQ(again[1].members().size(), 7u);
}

// A missing name or Icon stays in the entry as null and is no error. The IR hub is the exception,
// and the next test expects it to fail.
TEST(Widget, MissingNameOrIconIsNull)
{
    ConfigItem relay = newItem(2);
    relay.erase("name");
    ConfigItem contact = newItem(1);
    contact.erase("Icon");
    ItemList items{relay, contact};
    const Generation g = createwidget(items, "", "5");
    ASSERT_FALSE(g.error);
    // Switch entries use the key "icon", sensor entries "Icon".
    EXPECT_EQ(compactJson(g.fullwidget.at("switchs")[0]),
              R"({"name":null,"type":"bool","acctype":"switch","id":"0","value":"0","icon":"71"})");
    EXPECT_TRUE(g.fullwidget.at("sensors")[0].at("Icon").is_null());
}

// Generation is all or nothing: one item that cannot be described gives an error, empty results
// and an untouched list. Bytes are missing just where a kind reads them: "0b01110d" has four bytes
// and the mode is the fifth, and "11" is kind 17 without its count.
TEST(Widget, UndescribableItemsFailWithoutChangingTheList)
{
    auto without = [](ConfigItem item, const char *key) {
        item.erase(key);
        return item;
    };
    const struct {
        const char *what;
        ConfigItem bad;
        WidgetVariant variant;
    } rows[] = {
        {"no data", without(newItem(2), "data"), WidgetVariant::Online},
        {"not hex", withData(newItem(2), "02x1"), WidgetVariant::Online},
        {"odd length", withData(newItem(2), "020"), WidgetVariant::File},
        {"empty data", withData(newItem(2), ""), WidgetVariant::Online},
        {"analog without mode", withData(newItem(11), "0b01110d"), WidgetVariant::Online},
        {"bus without count", withData(newItem(17), "11"), WidgetVariant::Online},
        {"alarm hub without GPRS byte", withData(newItem(20), "14"), WidgetVariant::File},
        {"inverter without mode, file", withData(newItem(21), "1501150d"), WidgetVariant::File},
        {"analog volts without Min", without(newItem(11), "Min"), WidgetVariant::Online},
        {"analog volts without Max", without(newItem(11), "Max"), WidgetVariant::File},
        {"inverter without Max, file", without(newItem(21), "Max"), WidgetVariant::File},
        {"serial sensor without vari", without(newItem(16), "vari"), WidgetVariant::Online},
        {"serial sensor without step", without(newItem(16), "step"), WidgetVariant::File},
        {"serial sensor without Unit", without(newItem(16), "Unit"), WidgetVariant::Online},
        {"IR hub without name", without(newItem(7), "name"), WidgetVariant::Online},
        {"IR hub without Icon", without(newItem(7), "Icon"), WidgetVariant::File},
    };
    for (const auto &row : rows) {
        // The bad item comes third, behind a relay and a contact that would both receive "idc".
        // Writing ids while still walking the list would therefore show up in the comparison with
        // before.
        ItemList items{newItem(2), newItem(1), row.bad};
        const ItemList before = items;
        const Generation g = generateWidget(items, "", "5", row.variant);
        ASSERT_TRUE(g.error.has_value()) << row.what;
        // The message counts items from 1, so index 2 is reported as "item 3".
        EXPECT_NE(g.error->find("item 3"), std::string::npos) << *g.error;
        EXPECT_TRUE(g.deviceConfig.empty()) << row.what;
        // An empty object is expected, which does not compare equal to a json null.
        EXPECT_EQ(g.fullwidget, json::object()) << row.what;
        EXPECT_EQ(items, before) << row.what;  // no "idc" written
    }
}

// The counterpart of the failing cases: short data or an absent member matters only where the
// variant reads it. "1501" has no mode byte, which Online does without, whereas File refuses
// "1501150d" for lacking it.
TEST(Widget, ReadsOnlyWhatItUses)
{
    auto without = [](ConfigItem item, const char *key) {
        item.erase(key);
        return item;
    };
    const struct {
        const char *what;
        ConfigItem item;
        WidgetVariant variant;
    } rows[] = {
        {"percent analog needs no range", without(withData(newItem(11), "0b00110d011100"), "Min"), WidgetVariant::Online},
        {"online inverter needs no mode or range", without(withData(newItem(21), "1501"), "Max"), WidgetVariant::Online},
        {"file power meter needs no bytes", withData(newItem(23), "17"), WidgetVariant::File},
        {"relay needs only its kind", withData(newItem(2), "02"), WidgetVariant::Online},
        {"LPS with nothing else", ConfigItem{{"data", "19"}}, WidgetVariant::Online},
    };
    for (const auto &row : rows) {
        const Generation g = generate({row.item}, row.variant);
        EXPECT_FALSE(g.error) << row.what << ": " << g.error.value_or("");
    }
}

// Pins the complete output for one large list, so a change to a member, its order or its spelling
// anywhere in the description is noticed. An intended change needs the JSON fixture and its hash
// file updated together.
TEST(Widget, GoldenDescriptions)
{
    const auto items = itemsFromJson(json::parse(readFixture("golden_items.json")));
    ASSERT_TRUE(items);
    // Shared by both rows, because the variant changes the description and not the data texts. The
    // first entry keeps its upper case digits.
    const Texts expectedConfig{
        "0201050D00C800", "1601050d00c800", "0301050d00c800", "0401050d00c800", "18010c0d00c800",
        "06242700202119", "0d010d0d000500", "0701020d000500", "05010c0d000500", "0001050d0b0500",
        "1102040d000500", "0101050d000500", "0b01110d000500", "0b00110d010500", "1001100d000500",
        "1501150d040500", "1701170d000500", "14011b0d000500", "0901020d000500", "0a01000d000500",
        "13011b0d0005c8", "0c0102030400"};
    const struct {
        WidgetVariant variant;
        const char *fixture;
        const char *hashFile;
        // The first seven are switches. After them the DHT takes sensor ids 0 and 1 and the bus
        // "1102040d000500", with a count of 2, takes 2 and 3, so the contact that follows has "4".
        // The inverter's "8" appears in File alone.
        Texts idc;  // per item, "" = none
    } rows[] = {
        {WidgetVariant::Online, "golden_widget_online.json", "golden_widget_online.sha256",
         {"0", "1", "2", "3", "4", "5", "6", "", "", "", "", "4", "5", "6", "7", "", "", "", "", "", "", "", "", "", ""}},
        {WidgetVariant::File, "golden_widget_file.json", "golden_widget_file.sha256",
         {"0", "1", "2", "3", "4", "5", "6", "", "", "", "", "4", "5", "6", "7", "8", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto &row : rows) {
        // A new copy for each row, since generation writes "idc" into the list and the next
        // variant must not start with those values.
        ItemList list = *items;
        const Generation g = generateWidget(list, "Salle à manger", "5", row.variant);
        ASSERT_FALSE(g.error) << *g.error;
        const std::string text = compactJson(g.fullwidget);
        // Compared byte for byte, so a newline that an editor adds at the end of the fixture is
        // enough to fail this.
        EXPECT_EQ(text, readFixture(row.fixture)) << row.fixture;
        EXPECT_EQ(generateHash(text), readFixture(row.hashFile)) << row.fixture;
        EXPECT_EQ(g.deviceConfig, expectedConfig);
        ASSERT_EQ(list.size(), row.idc.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].value("idc"), row.idc[i]) << row.fixture << " item " << i + 1;
    }
}

// Whatever bytes an edited file holds: a list the upload check does not refuse for its data
// can always be described, and nothing reads out of bounds (the sanitizers watch).
TEST(Widget, CheckedListsAlwaysGenerate)
{
    // The seed is fixed and the standard defines the mt19937 sequence, so a failing round comes
    // back on the next run. The modulo keeps that true across platforms, where the results of a
    // standard distribution may differ. below(n) gives 0 to n - 1 and needs n above 0.
    std::mt19937 random(20240611);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        ItemList items;
        const int count = below(6);
        for (int i = 0; i < count; ++i) {
            // From 0 to 8 bytes, so empty data and items cut off before a byte their kind reads
            // both turn up.
            ItemBytes bytes(static_cast<std::size_t>(below(9)));
            // About three in four bytes lie in 0 to 26, which holds the known kinds and small
            // counts; the rest span the full byte range. Purely random bytes would mostly give
            // unknown kinds and seldom reach the code that reads further bytes.
            for (int &b : bytes)
                b = below(4) == 0 ? below(256) : below(27);
            ConfigItem item = newItem(16);  // every member any kind reads
            item.set("data", byteListToHexString(bytes));
            items.push_back(item);
        }
        // Taken before generation, on the list without "idc".
        const std::string answer = errorchck(items);
        for (WidgetVariant variant : {WidgetVariant::Online, WidgetVariant::File}) {
            ItemList copy = items;
            const Generation g = generateWidget(copy, "", "5", variant);
            // rfind with position 0 tests for a prefix. Other answers, complaints included, must
            // still allow generation. For refused data no result is demanded, but both variants
            // run all the same, so an out-of-bounds read there can be caught too.
            if (answer.rfind("Invalid item data", 0) != 0) {
                EXPECT_FALSE(g.error) << answer << " / " << g.error.value_or("");
            }
        }
    }
}
