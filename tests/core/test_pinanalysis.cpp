/*
 * Runs lists of items through the pin analysis and checks what it reports: pins used twice, pins
 * unfit for their use, and pins the chip lacks. Records written as hex become items, analysePins
 * turns these into findings that carry a pin, the item numbers and a reason, and findingsPerItem
 * points from each item back to its findings. The same knowledge is then checked where it marks
 * the options of a pin editor row and where it counts the items a chip change affects. Item
 * numbers in findings and texts start at 1, while positions in lists start at 0.
 */
#include "addpin.h"
#include "pinanalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The data is a record in hex, two digits a byte, with the kind in byte 0. For the relay
// "0201050d00c800" the bytes are 2, 1, 5, 13, 0, 200, 0: kind 2, pulled up, output on GPIO 5,
// input on GPIO 13, a push button, and 200 for no LED.
struct Named {
    std::string data;
    std::string name;
};

// The order of the records decides the item numbers that the findings quote. The data is not
// checked here, so unreadable records such as "zz" reach the analysis as they are.
ItemList itemsOf(const std::vector<Named> &records)
{
    ItemList items;
    for (const Named &r : records)
        items.push_back(ConfigItem{{"data", r.data}, {"name", r.name}, {"Icon", "4"}});
    return items;
}

struct Expected {
    int pin;
    // Numbers from 1, each item once even if it uses the pin twice: a fan with two outputs on GPIO
    // 13 beside item 3 gives {1, 3}.
    std::vector<std::size_t> items;
    std::string reason; // the whole reason, or a part of it when it ends with "..."
};

// Findings are compared by position, so their order is part of the expectation.
void expectFindings(const std::vector<PinFinding> &found, const std::vector<Expected> &expected,
                    const std::string &what)
{
    // A failed ASSERT leaves this helper only, which keeps the indexing below in range while the
    // calling test goes on with its next row. The first reason is printed to show what was found
    // unexpectedly.
    ASSERT_EQ(found.size(), expected.size()) << what << (found.empty() ? "" : ": " + found[0].reason);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].pin, expected[i].pin) << what;
        EXPECT_EQ(found[i].items, expected[i].items) << what;
        const std::string &reason = expected[i].reason;
        // The three dots are cut off and the rest must be the start of the reason. The length
        // check keeps a bare "..." from matching anything at all.
        if (reason.size() > 3 && reason.ends_with("..."))
            EXPECT_TRUE(found[i].reason.starts_with(reason.substr(0, reason.size() - 3)))
                << what << ": " << found[i].reason;
        else
            EXPECT_EQ(found[i].reason, reason) << what;
    }
}

} // namespace

// Each rule: a list with the fault, and beside it a list that differs only where the fault is.
TEST(PinAnalysis, EachRuleWithACleanListBeside)
{
    // To read a row, turn the pin bytes from hex to decimal: in "02011a2400c800" byte 2 is 0x1a,
    // GPIO 26, and byte 3 is 0x24, GPIO 36, both missing on the ESP8266. 0xc8 (200) stands for no
    // pin and 0xd2 (210) for the serial output, so two relays on 0xd2 do not clash. Which bytes
    // hold pins depends on the kind, so the same value can be a pin in one record and a plain
    // setting in another.
    const struct {
        const char *what;
        // The chip selects the rules. With a name the analysis does not know, or none, only pins
        // used twice are reported, since nothing can be said about which pins exist or what they
        // can do.
        const char *chip;
        std::vector<Named> items;
        // Expected in ascending pin order. Where one pin has two faults, the sharing comes before
        // the missing pin, as for GPIO 26 used by two relays on an ESP8266. An empty list means
        // that the analysis must stay silent.
        std::vector<Expected> findings;
    } rows[] = {
        {"output and another item's LED on one pin", "ESP8266",
         {{"0201050d00c800", "Kitchen"}, {"0201040e000500", "Hall"}},
         {{5, {1, 2}, "GPIO 5: output of item 1 (Kitchen) and LED of item 2 (Hall)"}}},
        {"  clean: the LED on its own pin", "ESP8266",
         {{"0201050d00c800", "Kitchen"}, {"0201040e000c00", "Hall"}}, {}},
        {"one pin twice within an item, and the console TX", "ESP8266",
         {{"0d010d0d001100", "FAN "}},
         {{1, {1}, "GPIO 1 (serial console TX on the ESP8266): out 1 of item 1 (FAN), but it carries the "
                   "serial console the board is set up and flashed through"},
          {13, {1}, "GPIO 13: out 2 and out 3 of item 1 (FAN)"}}},
        {"  clean: three outputs of their own, no analog control", "ESP8266",
         {{"0d0c0d0e003700", "FAN "}}, {}},
        {"three users, one of them twice", "ESP8266",
         {{"0d0c0d0d003700", "Fan"}, {"0201050400c800", "A"}, {"02010d0e00c800", "B"}},
         {{13, {1, 3}, "GPIO 13: out 2 and out 3 of item 1 (Fan) and output of item 3 (B)"}}},
        {"expander output beside a chip output on 4", "ESP8266",
         {{"1601040d00c800", "Pcf"}, {"0201040e00c800", "Relay"}}, {}},
        {"  fault: the expander output's LED on the relay's pin", "ESP8266",
         {{"1601040d000400", "Pcf"}, {"0201040e00c800", "Relay"}},
         {{4, {1, 2}, "GPIO 4: LED of item 1 (Pcf) and output of item 2 (Relay)"}}},
        // On the ESP32, which has GPIO 27: the ESP8266 would flag the relay for lacking it.
        {"special numbers and fixed bytes are no pins", "ESP32",
         {{"0201d2c800c800", "S1"}, {"0201d2c800c800", "S2"}, {"14001b0d001100", ""},
          {"02011b0e00c800", "On 27"}, {"1001100d001100", ""}, {"02010c1000c800", "On 12"}}, {}},
        {"an item without a name goes by its kind", "ESP8266",
         {{"0901020d001100", ""}, {"0701020d001100", "Ir Hub"}},
         {{2, {1, 2}, "GPIO 2: LED of item 1 (Wifi Led) and IR transmitter of item 2 (Ir Hub)"}}},
        {"outputs on input-only pins", "ESP32",
         {{"06242700202119", "latching"}},
         {{36, {1}, "GPIO 36 (input only on the ESP32): out 1 of item 1 (latching), but the pin cannot "
                    "drive an output"},
          {39, {1}, "GPIO 39 (input only on the ESP32): out 2..."}}},
        {"  clean: inputs on input-only pins", "ESP32",
         {{"06191a00222321", "latching"}}, {}},
        {"one-wire lines on input-only pins: they are driven too", "ESP32",
         {{"0001220d0b0500", "DHT"}, {"1101230d000500", "T"}},
         {{34, {1}, "GPIO 34 (input only on the ESP32): data pin of item 1 (DHT), but the pin cannot drive "
                    "an output"},
          {35, {2}, "GPIO 35 (input only on the ESP32): bus pin of item 2 (T), but the pin..."}}},
        {"  clean: the one-wire lines on 32 and 33", "ESP32",
         {{"0001200d0b0500", "DHT"}, {"1101210d000500", "T"}}, {}},
        {"serial TX on the ESP8266's analog pin", "ESP8266",
         {{"13011b0d0011c8", "Serial"}},
         {{17, {1}, "GPIO 17 (analog input A0 on the ESP8266): TX of item 1 (Serial), but the pin..."}}},
        {"  clean: an analog sensor there", "ESP8266", {{"0b01110d001100", "V"}}, {}},
        {"flash pin", "ESP32C3", {{"0201050d00c800", "Switch"}},
         {{13, {1}, "GPIO 13 (SPI flash pin on the ESP32C3): input of item 1 (Switch), but the chip needs "
                    "it for its flash memory"}}},
        {"  clean: the input on 10", "ESP32C3", {{"0201050a00c800", "Switch"}}, {}},
        {"USB pin", "ESP32S3", {{"0b01130d000500", "V"}},
         {{19, {1}, "GPIO 19 (USB D- on the ESP32S3): analog input of item 1 (V), but the chip needs it "
                    "for its USB link"}}},
        {"  clean: the analog input on 4", "ESP32S3", {{"0b01040d000500", "V"}}, {}},
        {"console RX as a relay output", "ESP8266", {{"0201030d00c800", "R"}},
         {{3, {1}, "GPIO 3 (serial console RX on the ESP8266): output of item 1 (R)..."}}},
        {"  clean: the inverter's RX and TX on the console's own", "ESP8266",
         {{"1501150d030100", "Inv"}}, {}},
        {"  fault: RX and TX crossed over", "ESP8266", {{"1501150d010300", "Inv"}},
         {{1, {1}, "GPIO 1 (serial console TX on the ESP8266): RX of item 1 (Inv)..."},
          {3, {1}, "GPIO 3 (serial console RX on the ESP8266): TX of item 1 (Inv)..."}}},
        {"  clean: the inverter's RX and TX on the ESP32C3's console", "ESP32C3",
         {{"1501150d141500", "Inv"}}, {}},
        {"  fault: crossed over there", "ESP32C3", {{"1501150d151400", "Inv"}},
         {{20, {1}, "GPIO 20 (serial console RX on the ESP32C3): TX of item 1 (Inv)..."},
          {21, {1}, "GPIO 21 (serial console TX on the ESP32C3): RX of item 1 (Inv)..."}}},
        {"input pulled up on GPIO 15", "ESP8266", {{"01010f0d001100", "Door"}},
         {{15, {1}, "GPIO 15 (boot pin on the ESP8266): held high at start-up by input of item 1 (Door), "
                    "so the board does not boot"}}},
        {"  clean: pulled down there", "ESP8266", {{"01000f0d001100", "Door"}}, {}},
        {"button pulled down on GPIO 0", "ESP8266", {{"0a00000d001100", "Pair"}},
         {{0, {1}, "GPIO 0 (boot pin on the ESP8266): held low at start-up by button of item 1 (Pair)..."}}},
        {"  clean: pulled up, the usual flash button", "ESP8266", {{"0a01000d001100", "Pair"}}, {}},
        {"  clean: an output on a boot pin", "ESP8266", {{"02010f0d00c800", "R"}}, {}},
        {"DHT line pulled up on GPIO 12", "ESP32", {{"00010c0d0b0500", "DHT"}},
         {{12, {1}, "GPIO 12 (flash voltage pin on the ESP32): held high at start-up by data pin of item 1..."}}},
        {"  clean: a relay output there", "ESP32", {{"02010c0d00c800", "R"}}, {}},
        {"serial RX on GPIO 15: the peer's idle TX holds it high", "ESP8266", {{"13011b0d0f0ec8", "Serial"}},
         {{15, {1}, "GPIO 15 (boot pin on the ESP8266): held high at start-up by RX of item 1 (Serial), "
                    "so the board does not boot"}}},
        {"  clean: the RX on GPIO 0, which wants high", "ESP8266", {{"13011b0d000ec8", "Serial"}}, {}},
        // The three-input kind keeps its pull in byte 4; byte 1 is its first input's pin.
        {"three inputs pulled up, in 1 on GPIO 15", "ESP8266", {{"0e0f0c0d01", "Three"}},
         {{15, {1}, "GPIO 15 (boot pin on the ESP8266): held high at start-up by in 1 of item 1 (Three)..."}}},
        {"  clean: pulled down, in 3 on GPIO 15 and in 1 on GPIO 1", "ESP8266", {{"0e010c0f00", "Three"}},
         {{1, {1}, "GPIO 1 (serial console TX on the ESP8266): in 1 of item 1 (Three)..."}}},
        {"input pulled down on GPIO 9", "ESP32C3", {{"0100090d000500", "Door"}},
         {{9, {1}, "GPIO 9 (boot pin on the ESP32C3): held low..."}}},
        {"  clean: pulled up there", "ESP32C3", {{"0101090d000500", "Door"}}, {}},
        {"one-wire bus on GPIO 45", "ESP32S3", {{"11012d0d000500", "T"}},
         {{45, {1}, "GPIO 45 (flash voltage pin on the ESP32S3): held high..."}}},
        {"  clean: the bus on 4", "ESP32S3", {{"1101040d000500", "T"}}, {}},
        {"a list made for the ESP32 on an ESP8266: relay on 26, its input on 36", "ESP8266",
         {{"02011a2400c800", "Switch"}},
         {{26, {1}, "GPIO 26 does not exist on ESP8266: output of item 1 (Switch)"},
          {36, {1}, "GPIO 36 does not exist on ESP8266: input of item 1 (Switch)"}}},
        {"  clean: the same relay on the ESP32", "ESP32", {{"02011a2400c800", "Switch"}}, {}},
        {"a missing pin used twice is both", "ESP8266",
         {{"02011a0d00c800", "A"}, {"02011a0e00c800", "B"}},
         {{26, {1, 2}, "GPIO 26: output of item 1 (A) and output of item 2 (B)"},
          {26, {1, 2}, "GPIO 26 does not exist on ESP8266: output of item 1 (A) and output of item 2 (B)"}}},
        {"the ESP32-S3 has no GPIO 22 to 25, nor any pin past 48", "ESP32S3",
         {{"0201160d00c800", "R"}, {"0201640e00c800", "Far"}},
         {{22, {1}, "GPIO 22 does not exist on ESP32S3: output of item 1 (R)"},
          {100, {2}, "GPIO 100 does not exist on ESP32S3: output of item 2 (Far)"}}},
        {"  clean: GPIO 0 is the ESP32's though no list offers it", "ESP32", {{"0201000d00c800", "R"}}, {}},
        {"  clean: expander pins are no chip pins", "ESP8266", {{"16011a1e00c800", "Pcf"}}, {}},
        {"  fault: the expander output's LED is", "ESP8266", {{"16011a1e001a00", "Pcf"}},
         {{26, {1}, "GPIO 26 does not exist on ESP8266: LED of item 1 (Pcf)"}}},
        {"  clean: an unknown chip is not judged", "ESP9000", {{"02011a2400c800", "Switch"}}, {}},
        {"unknown chip: only pins used twice", "",
         {{"0d010d0d001100", "FAN "}}, {{13, {1}, "GPIO 13: out 2 and out 3 of item 1 (FAN)"}}},
        {"unreadable items are left out", "ESP8266",
         {{"zz", "Bad"}, {"0201", "Short"}, {"0201050d00c800", "R"}}, {}},
    };
    // The row's text goes along as the failure message, because the table holds many cases in one
    // test.
    for (const auto &row : rows)
        expectFindings(analysePins(itemsOf(row.items), row.chip), row.findings, row.what);
}

// A list of new items, one kind at a time, is flagged only where the default really is wrong,
// and never for a boot pin.
TEST(PinAnalysis, CatalogueDefaultsAreNotFlooded)
{
    // Chip, then kind, then the number of findings for a new item of that kind. A kind that is not
    // listed must give none, so a new kind in the catalogue is tested without an entry here.
    const std::map<std::string, std::map<int, std::size_t>> flagged{
        {"ESP8266", {{13, 2}, {19, 1}}},                         // fan on TX and 13 twice; TX on A0
        {"ESP32", {{6, 2}, {13, 2}}},                            // latching outputs on 36, 39
        {"ESP32C3", {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {11, 1}, {13, 2}, {24, 2}}}, // flash pins
        {"ESP32S3", {{13, 1}}},
    };
    for (const auto &[chip, byKind] : flagged) {
        for (const KindRow &row : kindCatalogue) {
            // The item is alone in its list, so a shared pin can only come from two uses within
            // the item itself, such as the ESP8266 fan's two outputs on GPIO 13.
            const auto findings = analysePins({createItem(row.c, chip)}, chip);
            const auto expected = byKind.contains(row.c) ? byKind.at(row.c) : 0;
            EXPECT_EQ(findings.size(), expected) << chip << " kind " << row.c
                                                 << (findings.empty() ? "" : ": " + findings[0].reason);
            // The reasons for boot pins say "held high at start-up" or "held low at start-up", so
            // searching for that word catches both levels.
            for (const PinFinding &finding : findings)
                EXPECT_EQ(finding.reason.find("start-up"), std::string::npos) << finding.reason;
        }
    }
}

TEST(PinAnalysis, WarningsPerItem)
{
    // Item 1 uses 5 and 13, item 2 uses 4 and 14, item 3 uses 4 and 14 with its LED on 5. Three
    // pins are shared: 4 and 14 by items 2 and 3, and 5 by items 1 and 3.
    const auto findings = analysePins(
        itemsOf({{"0201050d00c800", "Kitchen"}, {"0201040e00c800", "Ok"}, {"0201040e000500", "Hall"}}),
        "ESP8266");
    // The second argument is the length of the item list; the result has one entry for each item,
    // in list order.
    const auto warnings = findingsPerItem(findings, 3);
    ASSERT_EQ(warnings.size(), 3u);
    // Only GPIO 5 is shared; nobody else uses this item's input on 13.
    EXPECT_EQ(warnings[0].size(), 1u);
    EXPECT_EQ(warnings[1].size(), 2u); // output 4 and input 14 both shared with item 3
    // Item 3 takes part in all three: its output on 4, its LED on 5 and its input on 14.
    EXPECT_EQ(warnings[2].size(), 3u);
    // Each refers to a finding that names the item.
    for (std::size_t item = 0; item < warnings.size(); ++item) {
        // The entries are positions in findings, not copies of them, so findings must be kept
        // unchanged for as long as the warnings are used.
        for (std::size_t f : warnings[item]) {
            // Checked first, because the next line indexes with it.
            ASSERT_LT(f, findings.size());
            // The loop counts items from 0 and the finding numbers them from 1, hence the + 1.
            EXPECT_NE(std::find(findings[f].items.begin(), findings[f].items.end(), item + 1),
                      findings[f].items.end());
        }
    }
}

// A pin that every item uses gives one finding naming them all. What the items' warnings
// hold grows with the list, not with its square: counted in bytes, never timed.
TEST(PinAnalysis, WarningsOfALongListHoldTextInProportionToIt)
{
    // Adds up what a list of the given length costs: the reasons, the item numbers in the
    // findings, and the references held for the items.
    const auto bytesHeld = [](std::size_t count) {
        // All items are the same relay, so GPIO 5 and GPIO 13 are each shared by the whole list.
        // This is the worst case for text that names the users of a pin.
        ItemList items(count, ConfigItem{{"data", "0201050d00c800"}, {"name", "Switch"}});
        const auto findings = analysePins(items, "ESP8266");
        std::size_t bytes = 0;
        for (const PinFinding &finding : findings)
            bytes += finding.reason.size() + finding.items.size() * sizeof(std::size_t);
        // A reference is counted as one number. If each item held its own copy of a reason that
        // names the whole list, the total would grow with the square of the count.
        for (const auto &refs : findingsPerItem(findings, count))
            bytes += refs.size() * sizeof(std::size_t);
        return bytes;
    };
    const std::size_t small = bytesHeld(500);
    const std::size_t large = bytesHeld(1000);
    // The lower bound, 10,000 bytes, keeps the test from passing because names were dropped from
    // the reason.
    EXPECT_GT(small, 500u * 20);          // every item is named in the finding
    EXPECT_LT(large, 1000u * 128);
    // Integer arithmetic for 2.2 times. The slack above 2 leaves room for longer item numbers;
    // growth with the square would give about 4 times.
    EXPECT_LT(large, small * 22 / 10);    // twice the items, about twice the bytes
}

// The editor works on a copy of one item's bytes while the list still holds its stored record.
// Uses by other items come from the list, uses by the edited item from the working copy, and the
// byte being edited does not count as a use of its own pin.
TEST(PinAnalysis, PinEditorMarksRiskyAndUsedPins)
{
    const std::vector<std::string> options{"34", "5", "13", "none", "Serial"};
    // Item 2 has its output on 4, its input on 14 and its LED on 5. That LED is why 5 is taken for
    // both rows of the relay.
    const ItemList items = itemsOf({{"0201050d00c800", "Edited"}, {"0201040e000500", "Other"}});
    // The same bytes as the first item: output 5 at position 2, input 13 at position 3.
    const ItemBytes relay{2, 1, 5, 13, 0, 200, 0};
    const struct {
        const char *what;
        ItemBytes working;
        // The index of the edited byte in the working copy. It tells what the pin would be used
        // for, and so which risks apply: 34 is marked for an output and not for an input.
        std::size_t position;
        std::vector<std::string> marked;
    } rows[] = {
        {"output row", relay, 2, {"34 (input only)", "5 (used by item 2)", "13 (used by item 1)", "none", "Serial"}},
        {"input row: reading 34 is fine", relay, 3, {"34", "5 (used by items 1 and 2)", "13", "none", "Serial"}},
        {"a byte that is no chip pin", relay, 4, options},
    };
    // The 0 is the edited item's place in the list, while the marks call the same item "item 1".
    for (const auto &row : rows)
        EXPECT_EQ(markedPinOptions(options, items, 0, row.working, row.position, "ESP32"), row.marked) << row.what;

    // An option that is risky and taken shows both, the risk first.
    const ItemList door = itemsOf({{"0201050d00c800", "Edited"}, {"0101220d001100", "Door"}});
    EXPECT_EQ(markedPinOptions({"34", "35", "5"}, door, 0, relay, 2, "ESP32"),
              (std::vector<std::string>{"34 (input only, used by item 2)", "35 (input only)", "5"}));

    // A boot pin is marked only for a use that holds it at the wrong level.
    const std::vector<std::string> pins{"15", "0"};
    // Byte 1 of this kind is the pull: 1 holds the input high, 0 holds it low. GPIO 15 must be low
    // at start-up and GPIO 0 high, so exactly one of the two is marked for either setting.
    const ItemList contact = itemsOf({{"01010f0d001100", "Door"}});
    EXPECT_EQ(markedPinOptions(pins, contact, 0, {1, 1, 15, 13, 0, 17, 0}, 2, "ESP8266"),
              (std::vector<std::string>{"15 (boot pin)", "0"}));
    // The stored record still says pulled up. The marks follow the working copy, so a pull changed
    // in the editor counts before it is saved.
    EXPECT_EQ(markedPinOptions(pins, contact, 0, {1, 0, 15, 13, 0, 17, 0}, 2, "ESP8266"),
              (std::vector<std::string>{"15", "0 (boot pin)"}));
}

// What the notice on a chip change counts: items, however many of their pins are missing.
TEST(PinAnalysis, ItemsUsingPinsTheChipLacks)
{
    // On the ESP8266 three items count: the first with 26 and 36 (once, not twice), the expander
    // output whose LED is on 26, and the fan with an output on 27. The other expander output adds
    // nothing, since its 5 and 30 are pins of the expander, and the unreadable record is passed
    // over.
    const ItemList list = itemsOf({{"02011a2400c800", "Two missing"}, {"0201050d00c800", "Fine"},
                                   {"16011a1e001a00", "Pcf LED"}, {"1601051e00c800", "Pcf"},
                                   {"zz", "Unreadable"}, {"0d1b0c0d003700", "Fan"}});
    // The ESP32-S3 has 26, 27 and 36, so it gives 0 like the ESP32. Without a chip name there is
    // nothing to compare with, which also gives 0.
    const struct {
        const char *chip;
        std::size_t items;
    } rows[] = {{"ESP8266", 3}, {"ESP32", 0}, {"ESP32C3", 3}, {"ESP32S3", 0}, {"", 0}};
    for (const auto &row : rows)
        EXPECT_EQ(itemsUsingAbsentPins(list, row.chip), row.items) << row.chip;
    EXPECT_EQ(itemsUsingAbsentPins({}, "ESP8266"), 0u);
}
