/*
 * Checks errorchck, which examines a whole item list and answers "ok" or the first problem it
 * finds. The constants are sample records in hex, itemsOf wraps them into items, and
 * distinctRelays makes long lists free of clashes. The expected answers fix the order of the
 * checks: unreadable data, shared pins, then repeated remotes, RGB, DHT and serial settings, and
 * the item limit last.
 */
#include "errorhandle.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// New items (ESP8266 defaults), with their main pin (byte 2) where the case needs another.
const std::string relay5 = "0201050d00c800";
const std::string relay4 = "0201040d00c800";
const std::string relaySerial = "0201d20d00c800";    // output 210 = "Serial"
const std::string relayNoPin = "0201c80d00c800";     // byte 2 = 200
const std::string relay21 = "0201150d00c800";
const std::string relay16 = "0201100d00c800";
const std::string relay27 = "02011b0d00c800";
const std::string dht5 = "0001050d0b1100";
const std::string dht4 = "0001040d0b1100";
const std::string rgb5 = "0301050d00c800";
const std::string rgb4 = "0301040d00c800";
const std::string remote12 = "05010c0d001100";
const std::string irHub2 = "0701020d001100";
const std::string irHub12 = "07010c0d001100";
const std::string wifiLed2 = "0901020d001100";
const std::string serialSensor = "1001100d001100";
const std::string serialSettings = "13011b0d0011c8";
const std::string alarmHub = "14001b0d001100";
const std::string inverter = "1501150d040500";
const std::string pcf4 = "1601040d00c800";          // expander pin 4
const std::string pcf5 = "1601050d00c800";
// The two adjacent literals join into one string, 06100500020e0c.
const std::string latching = "0610050002" "0e0c";   // pins 16, 5 / 2, 14, 12

// The name and icon are filler: distinctRelays leaves both out and its lists still pass.
ItemList itemsOf(const std::vector<std::string> &hexes)
{
    ItemList items;
    for (const std::string &hex : hexes)
        items.push_back(ConfigItem{{"data", hex}, {"name", "x"}, {"Icon", "4"}});
    return items;
}

// Relays on distinct pins 0, 1, 2, ...: never a clash, never a repeated kind.
ItemList distinctRelays(int count)
{
    ItemList items;
    // The counter is written as byte 2, so pin 3 gives 0201030d00c800. It has to fit in one byte.
    for (int pin = 0; pin < count; ++pin)
        items.push_back(ConfigItem{{"data", byteListToHexString({2, 1, pin, 13, 0, 200, 0})}});
    return items;
}

} // namespace

TEST(ErrorCheck, AnswersInOrder)
{
    const std::string same = "You Use Same Gpios(pin) Try Change!!";
    // Clashes are looked for in byte 2 alone, and expander outputs (kind 22) are compared with
    // each other but not with chip pins. Output 210 may repeat, and the Wi-Fi LED, serial sensor
    // and serial settings may share a pin with another item. The value 200 has no such exemption,
    // so two relays without a pin still clash.
    const struct {
        const char *what;
        std::vector<std::string> items;
        std::string answer;
    } rows[] = {
        {"empty list", {}, "No Data For Upload"},
        {"one relay", {relay5}, "ok"},
        {"two relays on pin 5", {relay5, relay5}, same},
        {"relays on different pins", {relay5, relay4}, "ok"},
        {"two Serial outputs", {relaySerial, relaySerial}, "ok"},
        {"no-pin value clashes", {relayNoPin, relayNoPin}, same},
        {"wifi led beside IR hub on pin 2", {wifiLed2, irHub2}, "ok"},
        {"serial sensor beside a relay on 16", {serialSensor, relay16}, "ok"},
        {"serial settings beside a relay on 27", {serialSettings, relay27}, "ok"},
        {"only position 2: latching pins elsewhere", {latching, relay16, "02010e0d00c800"}, "ok"},
        {"remote and IR hub", {remote12, irHub2}, "Multi Remotes"},
        {"two remotes", {remote12, "05010d0d001100"}, "Multi Remotes"},
        {"remote and IR hub on one pin", {remote12, irHub12}, same},
        {"two RGB strips", {rgb5, rgb4}, "Multi Rgb"},
        {"two DHT sensors", {dht5, dht4}, "Multi Dht"},
        {"two DHT sensors on one pin", {dht5, dht5}, same},
        {"two serial settings", {serialSettings, serialSettings}, "Multi Serial Settings"},
        {"two alarm hubs", {alarmHub, alarmHub}, same},
        {"two inverters", {inverter, inverter}, same},
        {"inverter and relay on 21", {inverter, relay21}, same},
        {"remotes before RGB", {rgb5, rgb4, remote12, irHub2}, "Multi Remotes"},
        {"RGB before DHT", {dht5, dht4, "03010c0d00c800", "03010d0d00c800"}, "Multi Rgb"},
        {"DHT before serial", {serialSettings, serialSettings, dht5, dht4}, "Multi Dht"},
        {"expander pin 4 beside chip pin 4", {pcf4, relay4}, "ok"},
        {"expander pin 5 beside a DHT on 5", {dht5, pcf5}, "ok"},
        {"two expander outputs on pin 4", {pcf4, pcf4}, same},
        {"expander outputs on pins 4 and 5", {pcf4, pcf5}, "ok"},
        {"chip clash still found beside expander", {pcf4, relay4, relay4}, same},
        {"upper-case hex", {"0201050D00C800", relay4}, "ok"},
    };
    // Rows with two problems show which answer wins: a remote and an IR hub both on pin 12 get the
    // pin message, and the same pair on different pins gets "Multi Remotes".
    for (const auto &row : rows)
        EXPECT_EQ(errorchck(itemsOf(row.items)), row.answer) << row.what;
}

TEST(ErrorCheck, ThirtyTwoItemsAtMost)
{
    // 32 is the last count accepted and 33 the first refused. 18 and 19 are tried because the
    // number in the message is not the limit.
    for (int count : {18, 19, 32})
        EXPECT_EQ(errorchck(distinctRelays(count)), "ok") << count;
    for (int count : {33, 60})
        EXPECT_EQ(errorchck(distinctRelays(count)), "Max 18 Widget!") << count;

    // These 35 items are over the limit and also repeat a kind, and the repeat is what gets
    // reported. Their pin 27, shared with one of the relays, does not count as a clash.
    ItemList serialTwice = distinctRelays(33);
    serialTwice.push_back(ConfigItem{{"data", serialSettings}});
    serialTwice.push_back(ConfigItem{{"data", serialSettings}});
    EXPECT_EQ(errorchck(serialTwice), "Multi Serial Settings");
}

TEST(ErrorCheck, UnreadableDataComesFirst)
{
    // Positions count from 1. Three bytes are enough for kinds 2, 17 and 20, but the analog sensor
    // and the inverter also need byte 4: 0b01110d has four values and is refused, while 0b01110d00
    // has five and passes.
    const struct {
        const char *what;
        std::vector<std::string> items;
        std::string answer;
    } rows[] = {
        {"not hex", {relay5, "zz01050d00c800"}, "Invalid item data at position 2"},
        {"odd length", {"0201050d00c80"}, "Invalid item data at position 1"},
        {"empty text", {""}, "Invalid item data at position 1"},
        {"two values", {"0201"}, "Invalid item data at position 1"},
        {"analog without its mode", {"0b01110d"}, "Invalid item data at position 1"},
        {"inverter without byte 4", {"1501150d"}, "Invalid item data at position 1"},
        {"before a clash", {relay5, relay5, "02"}, "Invalid item data at position 3"},
        {"first bad one", {relay5, "0b0111", "zz"}, "Invalid item data at position 2"},
        {"three values suffice", {"020105", "110104", "140027"}, "ok"},
        {"analog with five values", {"0b01110d00"}, "ok"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(errorchck(itemsOf(row.items)), row.answer) << row.what;

    // An item with no data key at all is reported like unreadable hex, at its own position.
    ItemList noData = itemsOf({relay5});
    noData.push_back(ConfigItem{{"name", "Switch"}});
    EXPECT_EQ(errorchck(noData), "Invalid item data at position 2");
}
