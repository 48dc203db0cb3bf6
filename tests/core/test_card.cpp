/*
 * Checks the card that stands for an item. cardModel decodes the item's hex data, chooses a layout
 * by the kind code in the first byte, and fills in the kind name, id label, button name, icon
 * index and a summary of columns and gaps. Here item makes a sample item from a hex string, and
 * describe folds the summary into one line so that a whole layout can be compared as a single
 * string. The tests go from the template table and the layouts to kinds without a card, unreadable
 * data and missing keys.
 */
#include "card.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The summary in one line: a column as [line|line], a gap as _.
std::string describe(const CardParts &parts)
{
    std::string text;
    for (const auto &part : parts) {
        // The separator goes between parts only, so an empty summary gives an empty string.
        if (!text.empty())
            text += ' ';
        // A gap's lines are ignored. A column without lines still prints as [], which keeps empty
        // columns part of the comparison.
        if (part.gap) {
            text += '_';
            continue;
        }
        text += '[';
        for (std::size_t i = 0; i < part.lines.size(); ++i)
            text += (i ? "|" : "") + part.lines[i];
        text += ']';
    }
    return text;
}

// An empty idc leaves the key out altogether instead of storing an empty value. The name and icon
// are fixed, so tests can expect "Kitchen" and 71.
ConfigItem item(const std::string &data, const std::string &idc = "3")
{
    ConfigItem made{{"data", data}, {"name", "Kitchen"}, {"Icon", "71"}};
    if (!idc.empty())
        made.set("idc", idc);
    return made;
}

} // namespace

TEST(Card, TemplateTable)
{
    const auto &templates = configdata();
    // The lines below index up to 21, so a shorter table has to end the test here.
    ASSERT_EQ(templates.size(), 22u);
    EXPECT_EQ(templates[0].name, "Dht");
    EXPECT_EQ(templates[3].c, "22");
    EXPECT_EQ(templates[16].name, "Serial Settings(ESP32)");
    EXPECT_EQ(templates[16].type, "Serial Settings");
    EXPECT_EQ(templates[21].v, "12");
    // Templates 0 to 10 carry field data and those from 11 on have none.
    for (std::size_t i = 0; i < templates.size(); ++i)
        EXPECT_EQ(templates[i].data.empty(), i >= 11) << i;
    EXPECT_EQ(templates[2].data[3].name, "S||P:");
    EXPECT_EQ(templates[2].data[3].selected[0].name, "Switch");
    EXPECT_EQ(templates[10].data[2].name, "Gpio Stop :");
    EXPECT_EQ(templates[10].data[3].name, "Gpio Stop:");
    EXPECT_EQ(templates[7].data[1].selected[0].name, "Off When Wifi Connected");

    // Pairs a kind code with its position in the table, and the two differ: code 22 is at 3 and
    // code 25 at 21. Codes are compared as text, so "02" does not find "2", and no match gives -1.
    const std::pair<const char *, int> lookups[] = {
        {"0", 0}, {"2", 2}, {"22", 3}, {"6", 11}, {"7", 12}, {"25", 21},
        {"8", -1}, {"14", -1}, {"15", -1}, {"18", -1}, {"26", -1}, {"", -1}, {"02", -1}, {"abc", -1},
    };
    for (const auto &[code, index] : lookups)
        EXPECT_EQ(findIndexWithKeyValue(code), index) << code;
}

TEST(Card, ShowsEachKind)
{
    struct Case {
        const char *data;
        // Whether the card has a button name and an icon; the loop compares those two just for
        // rows where this is true.
        bool presentation;
        const char *kindName; // "" when the card has no "name:" text
        const char *summary;
    };
    // Shared by kinds 2, 22, 3, 4 and 24 (hex 02, 16, 03, 04 and 18). In 02010ec800c800 byte 2 is
    // 0e, so the output is pin 14, while bytes 3 and 5 are c8, or 200, which this layout shows as
    // "none" for the input and the LED.
    const char *switchLines = "[HIGH OR LOW:Active_HIGH|Pin Output:14] _ [PULL:Active_LOW|LED:none] _ [] _ "
                              "[Input:none|S||P:Push]";
    // Several layouts turn on byte 4. For kind 0 it is the sensor type: hex 16 is 22 and shows
    // DHT22, 15 is 21 and shows DHT21, and 63 shows DHT11. For kind 11 it is the analog mode: 0
    // shows two resistor values, 1 the reverse flag from byte 1, 2 a single value (3500 for a byte
    // 3 of 7), and 5 leaves the summary empty. The number 200 does not read as "none" everywhere:
    // kinds 7 and 13 print it as it is.
    const Case cases[] = {
        {"0001050d161100", true, "name:Dht", "[Pin Output:5] _ [] _ [type:DHT22] _ []"},
        {"0001050d151100", true, "name:Dht", "[Pin Output:5] _ [] _ [type:DHT21] _ []"},
        {"0001050d631100", true, "name:Dht", "[Pin Output:5] _ [] _ [type:DHT11] _ []"},
        {"0100050d001100", true, "name:Contact", "[Pin Output:5] _ [PULL:Active_HIGH] _ [] _ []"},
        {"02010ec800c800", true, "name:Relay", switchLines},
        {"16010ec800c800", true, "name:Relay", switchLines},
        {"03010ec800c800", true, "name:RGB", switchLines},
        {"04010ec800c800", true, "name:Dimmer", switchLines},
        {"18010ec800c800", true, "name:AC Dimmer", switchLines},
        {"0201d20d01c801", true, "name:Relay",
         "[HIGH OR LOW:Active_LOW|Pin Output:Serial] _ [PULL:Active_LOW|LED:none] _ [] _ [Input:13|S||P:Switch]"},
        // Older records: byte 6 (and byte 5) missing read as 0.
        {"0201050d0004", true, "name:Relay",
         "[HIGH OR LOW:Active_HIGH|Pin Output:5] _ [PULL:Active_LOW|LED:4] _ [] _ [Input:13|S||P:Push]"},
        {"0202050d00", true, "name:Relay",
         "[HIGH OR LOW:Active_HIGH|Pin Output:5] _ [PULL:Active_HIGH|LED:0] _ [] _ [Input:13|S||P:Push]"},
        {"05010c2a001100", true, "name:Remote", "[Pin Output:12|type:rf] _ [] _ [] _ []"},
        {"05010c0d001100", true, "name:Remote", "[Pin Output:12|type:ir] _ [] _ [] _ []"},
        {"0901020d011100", false, "name:Wifi Led",
         "[Pin Output:2] _ [Led State:ON When Wifi Connected|loop state:false] [LED WIFI FAIL Blink:true] _ [] _ []"},
        {"0900020100", false, "name:Wifi Led",
         "[Pin Output:2] _ [Led State:Off When Wifi Connected|loop state:true] [LED WIFI FAIL Blink:false] _ [] _ []"},
        {"0a01000d001100", false, "name:pairing button", "[Pin Output:0] _ [PULL:Active_LOW] _ [] _ []"},
        {"1001100d001100", true, "name:Serial Sensor", "[] _ [] _ [] _ []"},
        {"19010cc8001100", true, "name:LPS", "[Pin Output:12] _ [PULL:Active_LOW] _ [] _ [Input:none]"},
        {"06100500020e0c", true, "name:latching",
         "[Out 1:16|Out 2:5|HIGH OR LOW:Active_HIGH] _ [IN 1:2|IN 2:14|Stop:12]"},
        {"0b01110d001100", true, "name:Analog Sensor", "[Analog Pin:17] _ [R0:1] _ [R1:13]"},
        {"0b00110d011100", true, "name:Analog Sensor", "[Analog Pin:17] _ [Reverse:false]"},
        {"0b05110d011100", true, "name:Analog Sensor", "[Analog Pin:17] _ [Reverse:true]"},
        {"0b0111070211", true, "name:Analog Sensor", "[Analog Pin:17] _ [R0:3500]"},
        {"0b01110d051100", true, "name:Analog Sensor", ""},
        {"1103040d001100", true, "name:DS18b20", "_ [Input:4] _ [Count:3]"},
        {"1501150d040500", true, "name:inverter", "[      TX:5] _ [RX:4] _"},
        {"070102c8001100", true, "", "[Transmitter Pin:2] _ [Receiver Pin:200]"},
        {"0c00040c0d", false, "", "[Input:4] _ [Pull Up Or Down:0] _ [GPio:12] _ [GPio:13]"},
        {"0d010d0d003701", false, "",
         "[Out 1:1] _ [Out 2:13] _ [Out 3:13] [HIGH OR LOW:Active_LOW] [analog control:none]"},
        {"0d010d0d00c800", false, "",
         "[Out 1:1] _ [Out 2:13] _ [Out 3:13] [HIGH OR LOW:Active_HIGH] [analog control:200]"},
        {"13011b0d0011c8", false, "", "[TX:17] _ [RX:0] _ [RS485 PIN:none]"},
        {"13011b0d001104", false, "", "[TX:17] _ [RX:0] _ [RS485 PIN:4]"},
        {"14001b0d001100", false, "", "_ [GPRS:Disactive]"},
        {"14031b0d001100", false, "", "_ [GPRS:active]"},
        {"1701170d091100", false, "", "[HLW TX:9] _ _"},
    };
    for (const auto &c : cases) {
        const CardModel card = cardModel(item(c.data));
        EXPECT_FALSE(card.empty) << c.data;
        EXPECT_FALSE(card.invalidData) << c.data;
        EXPECT_EQ(card.presentationControls, c.presentation) << c.data;
        // The kind name and the id label appear together. They do not depend on the presentation
        // controls: kind 9 has a name without controls, and kind 7 has controls without a name.
        const bool general = std::string(c.kindName) != "";
        EXPECT_EQ(card.showsKindName, general) << c.data;
        EXPECT_EQ(card.kindName, c.kindName) << c.data;
        EXPECT_EQ(card.showsIdLabel, general) << c.data;
        if (general) {
            EXPECT_EQ(card.idLabel, "id:3") << c.data;
        }
        EXPECT_EQ(describe(card.summary), c.summary) << c.data;
        if (c.presentation) {
            EXPECT_EQ(card.buttonName, "Kitchen") << c.data;
            EXPECT_EQ(card.iconIndex, 71) << c.data;
        }
    }
}

TEST(Card, LatchingColumnsScroll)
{
    const CardModel card = cardModel(item("06100500020e0c"));
    // The gap is a part of its own, so the two columns sit at 0 and 2.
    ASSERT_EQ(card.summary.size(), 3u);
    EXPECT_TRUE(card.summary[0].scrolls);
    EXPECT_TRUE(card.summary[1].gap);
    EXPECT_TRUE(card.summary[2].scrolls);
}

TEST(Card, EmptyCardsForKindsWithoutTemplate)
{
    // The first bytes are 14, 8, 15, 18, 26 and 255. Code 12 is not among them: isCatalogueKind
    // refuses it, yet ShowsEachKind expects a summary for it.
    for (const char *data : {"0e0405000100", "0801050d001100", "0f01050d001100", "1201050d001100", "1a01",
                             "ff01050d001100"}) {
        const CardModel card = cardModel(item(data));
        EXPECT_TRUE(card.empty) << data;
        EXPECT_FALSE(card.presentationControls) << data;
        EXPECT_TRUE(card.summary.empty()) << data;
    }
}

TEST(Card, UnreadableDataStillGivesACard)
{
    // No bytes, half a byte, and characters that are not hex digits. The id label comes from the
    // item's idc and not from its data, so it still tells the user which item is meant. The empty
    // flag stays false, which sets these cards apart from those of kinds without a layout.
    for (const char *data : {"", "0", "02zz", "not hex"}) {
        const CardModel card = cardModel(item(data, "4"));
        EXPECT_FALSE(card.empty) << data;
        EXPECT_TRUE(card.invalidData) << data;
        EXPECT_EQ(card.kindName, "name:invalid data") << data;
        EXPECT_EQ(card.idLabel, "id:4") << data;
        EXPECT_FALSE(card.presentationControls) << data;
        EXPECT_TRUE(card.summary.empty()) << data;
    }
    // No "data" key at all.
    EXPECT_TRUE(cardModel(ConfigItem{{"name", "x"}}).invalidData);
}

TEST(Card, MissingKeysAndBadIcons)
{
    // No idc: "id:" alone. No name: an empty button label.
    const CardModel bare = cardModel(ConfigItem{{"data", "0201050d00c800"}, {"Icon", "3"}});
    EXPECT_EQ(bare.idLabel, "id:");
    EXPECT_EQ(bare.buttonName, "");
    EXPECT_EQ(bare.iconIndex, 3);

    // The icon has to be a whole number from 0 to 127 with nothing around it; other text gives -1,
    // and so does a missing key below.
    const std::pair<const char *, int> icons[] = {
        {"0", 0}, {"127", 127}, {"128", -1}, {"-1", -1}, {"", -1}, {"seven", -1}, {"7 ", -1},
    };
    for (const auto &[icon, index] : icons) {
        ConfigItem relay = item("0201050d00c800");
        relay.set("Icon", icon);
        EXPECT_EQ(cardModel(relay).iconIndex, index) << '"' << icon << '"';
    }
    ConfigItem noIcon{{"data", "0201050d00c800"}};
    EXPECT_EQ(cardModel(noIcon).iconIndex, -1);
}

TEST(Card, GeneralLayoutRefusesABadTemplateIndex)
{
    // The same record as the hex text, already decoded, since oldwidget takes the bytes as an
    // argument. With 22 templates, -1 and 22 are the nearest indexes outside the table.
    const ItemBytes relay{2, 1, 5, 13, 0, 200, 0};
    EXPECT_TRUE(oldwidget(item("0201050d00c800"), relay, -1).empty);
    EXPECT_TRUE(oldwidget(item("0201050d00c800"), relay, 22).empty);
    EXPECT_EQ(oldwidget(item("0201050d00c800"), relay, 2).kindName, "name:Relay");
}
