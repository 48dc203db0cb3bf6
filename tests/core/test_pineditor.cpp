/*
 * Checks the model behind the pin editor, which turns the bytes of an item into labelled rows and
 * a chosen option back into bytes. The path is openWorkingCopy for the hex text, pinEditorRows for
 * the rows of that kind on a chip, and applyPinChoice with a row's id and an option, which returns
 * the new bytes. The tests look a row up by its label to get its id, so the rows must be built
 * before a choice can be applied. What a byte means depends on the kind in byte 0, and for analog
 * inputs also on the mode in byte 4.
 */
#include "pineditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Shown = std::vector<std::pair<std::string, std::string>>; // label, shown value

// A record that does not open fails the test but does not end it: the caller goes on with empty
// bytes.
ItemBytes open(const std::string &hex)
{
    const auto working = openWorkingCopy(hex);
    EXPECT_TRUE(working.has_value()) << hex;
    return working.value_or(ItemBytes{});
}

// Keeps only label and value, in the order of the rows, so that a whole editor can be compared at
// once. Options and the marked labels have tests of their own.
Shown shownRows(const ItemBytes &working, const std::string &chip = "ESP8266")
{
    Shown rows;
    for (const auto &row : pinEditorRows(working, chip).rows)
        rows.emplace_back(row.label, row.shown);
    return rows;
}

// Gives the first row with that label as a copy, which stays valid after the editor it came from
// is gone. Labels differ between kinds even for like things ("Input", "Input:", "IN 1"), so the
// exact text is needed, colons included.
std::optional<PinEditorRow> rowLabelled(const ItemBytes &working, const std::string &label,
                                        const std::string &chip = "ESP8266")
{
    // The loop runs over a data member of a temporary, which C++ keeps alive until the loop ends.
    // If rows became a function returning a reference, the editor would have to be stored in a
    // variable first.
    for (const auto &row : pinEditorRows(working, chip).rows) {
        if (row.label == label)
            return row;
    }
    return std::nullopt;
}

// Chooses `option` in the row labelled `label`, as the sheet does, and returns the new hex.
std::string choose(const ItemBytes &working, const std::string &label, const std::string &option)
{
    const auto row = rowLabelled(working, label);
    EXPECT_TRUE(row.has_value()) << label;
    // The expectation above does not end the function, so this keeps the missing row from being
    // used below.
    if (!row)
        return {};
    // A refused choice comes back as the unchanged record, so the caller tells the two apart only
    // by comparing the hex.
    return byteListToHexString(applyPinChoice(working, row->rowId, option));
}

} // namespace

// Shows how stored values read. A switch such as "loop state" is true for a 1 only: the 13 that
// other records carry in that byte reads as false.
TEST(PinEditor, RowsOfEveryKind)
{
    struct Case {
        const char *hex;
        Shown rows;
    };
    // Some values behave in ways the table alone does not explain. The analog input "0b0111070211"
    // has mode 2 in byte 4, where byte 3 counts steps of 500, so 7 shows as 3500; in mode 0 the
    // same byte is shown as it stands, and mode 5 has no rows. The fan shows "none" for both 55
    // (0x37) and 200 (0xc8). The "type:" row reads 42 (0x2a) as rf and 13 as ir. A kind without
    // rows, known or not, gives an empty editor.
    const Case cases[] = {
        {"0001050d0b1100", {{"Pin Output", "5"}, {"type", "11"}}},
        {"0101050d001100", {{"Pin Output", "5"}, {"Pull Up OR Down For Input", "Active_LOW"}}},
        // A new relay, and its siblings with the same rows.
        {"0201050d00c800",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "5"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "13"}, {"Input type", "Push"}, {"LED", "none"}}},
        {"0300d2c801c801",
         {{"HIGH OR LOW", "Active_LOW"}, {"Pin Output", "Serial"}, {"Pull Up OR Down For Input", "Active_HIGH"},
          {"Input", "none"}, {"Input type", "Switch"}, {"LED", "none"}}},
        {"0401050d00c800",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "5"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "13"}, {"Input type", "Push"}, {"LED", "none"}}},
        {"18010c0d00c800",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "12"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "13"}, {"Input type", "Push"}, {"LED", "none"}}},
        {"16010520020400",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "5"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "32"}, {"Input type", "Switch"}, {"LED", "4"}}},
        // Six values: no byte 6, read as Active_HIGH.
        {"0201050d0005", {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "5"},
                          {"Pull Up OR Down For Input", "Active_LOW"}, {"Input", "13"},
                          {"Input type", "Push"}, {"LED", "5"}}},
        {"05010c0d001100", {{"Pin Output", "12"}, {"type:", "ir"}}},
        {"05010c2a001100", {{"Pin Output", "12"}, {"type:", "rf"}}},
        {"06100500020e0c",
         {{"Out1:", "16"}, {"Out2:", "5"}, {"HIGH OR LOW", "Active_HIGH"}, {"IN 1:", "2"}, {"IN 2:", "14"},
          {"Stop:", "12"}}},
        {"070102c8001100", {{"Transmitter Pin", "2"}, {"Receiver Pin", "none"}}},
        {"0901020d001100",
         {{"Pin Output", "2"}, {"State", "1"}, {"loop state", "false"}, {"LED WIFI FAIL Blink", "false"}}},
        {"0900020101", {{"Pin Output", "2"}, {"State", "0"}, {"loop state", "true"}, {"LED WIFI FAIL Blink", "true"}}},
        {"0a01000d001100", {{"Pin Output", "0"}, {"PULL UP||DOWN", "Active_LOW"}}},
        {"0b01110d001100",
         {{"Pin Analog Input", "17"}, {"RES (Analog pin -GND)", "1"}, {"RES (Source-Analog pin )", "13"}}},
        {"0b00110d011100", {{"Pin Analog Input", "17"}, {"Reverse", "false"}}},
        {"0b07110d011100", {{"Pin Analog Input", "17"}, {"Reverse", "true"}}},
        {"0b0111070211", {{"Pin Analog Input", "17"}, {"Resistor Value", "3500"}}},
        {"0b01110d051100", {}},
        {"0c00040c0d", {{"Input:", "4"}, {"Pull Up OR Down For Input", "Active_HIGH"}, {"Gpio Stop 1:", "12"},
                        {"Gpio Stop 2:", "13"}}},
        {"0d010d0d003700",
         {{"Out 1", "1"}, {"Out 2", "13"}, {"Out 3", "13"}, {"HIGH OR LOW", "Active_HIGH"},
          {"analog pin control", "none"}}},
        {"0d010d0d00c801",
         {{"Out 1", "1"}, {"Out 2", "13"}, {"Out 3", "13"}, {"HIGH OR LOW", "Active_LOW"},
          {"analog pin control", "none"}}},
        {"0e0405000100", {{"IN 1", "4"}, {"IN 2", "5"}, {"IN 3", "0"}, {"ACTIVE_HIGH OR ACTIVE_LOW", "Active_LOW"}}},
        {"1103040d001100", {{"Input:", "4"}, {"Count:", "3"}}},
        {"13011b0d0011c8", {{"TX:", "17"}, {"RX:", "0"}, {"RS485 Pin:", "none"}}},
        {"14001b0d001100", {{"GPRS:", "Disactive"}}},
        {"14031b0d001100", {{"GPRS:", "active"}}},
        {"1501150d040500", {{"TX:", "5"}, {"RX:", "4"}}},
        {"1001100d001100", {}},
        {"1701170d001100", {}},
        {"19010c0d001100", {}},
        {"63010c0d001100", {}},
    };
    for (const auto &c : cases) {
        // Opened afresh for each case, through the same call the choices use, so five-value
        // records would be completed here too.
        const auto working = open(c.hex);
        EXPECT_EQ(shownRows(working), c.rows) << c.hex;
        // The title does not depend on the kind, not even for an editor without rows.
        EXPECT_EQ(pinEditorRows(working, "ESP8266").title, "Add Device");
    }
}

// Each case changes one row and compares the whole record, so a choice that also touched a
// neighbouring byte would fail.
TEST(PinEditor, ChoicesWriteTheirPositions)
{
    struct Case {
        const char *hex;
        const char *label;
        const char *option;
        // The full record after the choice, not just the changed byte.
        const char *written;
        // May differ from the option chosen: "DHT22" is stored as 22 and shown as "22", and a
        // resistor of 30000 is stored at its limit and shown as "25000".
        const char *shownAfter; // the row's value after the choice
    };
    // "none" is stored as 200 (0xc8) for most pins but as 55 (0x37) for the fan's analog control.
    // The resistor is divided by 500 and held at 50: 12500 gives 25 (0x19), 30000 and 50000 both
    // give 50 (0x32). Choosing a value need not restore the byte it was first read from: ir was
    // read from 13 but is written as 0, and an active GPRS read from 3 is written as 1.
    const Case cases[] = {
        {"0201050d00c800", "Input type", "Switch", "0201050d01c800", "Switch"},
        {"0201050d01c800", "Input type", "Push", "0201050d00c800", "Push"},
        {"0201050d00c800", "Pin Output", "Serial", "0201d20d00c800", "Serial"},
        {"0401050d00c800", "Pin Output", "Serial", "0401d20d00c800", "Serial"},
        {"0201d20d00c800", "Pin Output", "14", "02010e0d00c800", "14"},
        {"0201050d00c800", "HIGH OR LOW", "Active_LOW", "0201050d00c801", "Active_LOW"},
        {"0201050d00c801", "HIGH OR LOW", "Active_HIGH", "0201050d00c800", "Active_HIGH"},
        {"0201050d00c800", "Pull Up OR Down For Input", "Active_HIGH", "0200050d00c800", "Active_HIGH"},
        {"0201050d00c800", "Input", "none", "020105c800c800", "none"},
        {"0201050d00c800", "LED", "4", "0201050d000400", "4"},
        {"0101050d001100", "Pull Up OR Down For Input", "Active_HIGH", "0100050d001100", "Active_HIGH"},
        {"0a01000d001100", "PULL UP||DOWN", "Active_HIGH", "0a00000d001100", "Active_HIGH"},
        {"0e0405000100", "ACTIVE_HIGH OR ACTIVE_LOW", "Active_HIGH", "0e0405000000", "Active_HIGH"},
        {"06100500020e0c", "HIGH OR LOW", "Active_LOW", "06100501020e0c", "Active_LOW"},
        {"1601050d00c800", "Pin Output", "32", "1601200d00c800", "32"},
        {"1601050d00c800", "Input", "none", "160105c800c800", "none"},
        {"0b0111070211", "Resistor Value", "30000", "0b0111320211", "25000"},
        {"0b0111070211", "Resistor Value", "12500", "0b0111190211", "12500"},
        {"0b0111070211", "Resistor Value", "50000", "0b0111320211", "25000"},
        {"0b01110d001100", "RES (Analog pin -GND)", "100", "0b64110d001100", "100"},
        {"0b01110d001100", "RES (Source-Analog pin )", "0", "0b011100001100", "0"},
        {"0b00110d011100", "Reverse", "true", "0b01110d011100", "true"},
        {"0b01110d011100", "Reverse", "false", "0b00110d011100", "false"},
        {"0001050d0b1100", "type", "DHT22", "0001050d161100", "22"},
        {"0001050d0b1100", "type", "DHT21", "0001050d151100", "21"},
        {"0d010d0d001100", "analog pin control", "none", "0d010d0d003700", "none"},
        {"0d010d0d003700", "analog pin control", "17", "0d010d0d001100", "17"},
        {"13011b0d001100", "RS485 Pin:", "none", "13011b0d0011c8", "none"},
        {"13011b0d0011c8", "RS485 Pin:", "4", "13011b0d001104", "4"},
        {"05010c0d001100", "type:", "rf", "05010c2a001100", "rf"},
        {"05010c2a001100", "type:", "ir", "05010c00001100", "ir"},
        {"0901020d001100", "State", "Off When Wifi Connected", "0900020d001100", "0"},
        {"0900020d001100", "State", "ON When Wifi Connected", "0901020d001100", "1"},
        {"0901020d001100", "loop state", "true", "09010201001100", "true"},
        {"0901020d011100", "LED WIFI FAIL Blink", "false", "0901020d001100", "false"},
        {"1101040d001100", "Count:", "8", "1108040d001100", "8"},
        {"14001b0d001100", "GPRS:", "active", "14011b0d001100", "active"},
        {"14031b0d001100", "GPRS:", "Disactive", "14001b0d001100", "Disactive"},
        {"14001b0d001100", "GPRS:", "on", "14011b0d001100", "active"}, // any text but "Disactive"
        {"070102c8001100", "Receiver Pin", "none", "070102c8001100", "none"},
        // Older records: five values are read with two zeros added; a six-value record gets
        // its byte 6 when a row writes it.
        {"0201050d00", "Input type", "Switch", "0201050d010000", "Switch"},
        {"0201050d0005", "HIGH OR LOW", "Active_LOW", "0201050d000501", "Active_LOW"},
        {"0601050002", "Stop:", "14", "0601050002000e", "14"},
    };
    for (const auto &c : cases) {
        const auto working = open(c.hex);
        // The row id is looked up again for each case, because it belongs to the rows of that
        // record's kind.
        const std::string written = choose(working, c.label, c.option);
        EXPECT_EQ(written, c.written) << c.hex << " " << c.label << " " << c.option;
        // Reads the row back from the written hex rather than from the bytes in memory, so both
        // conversions are covered.
        const auto after = rowLabelled(*hexStringToList(written), c.label);
        ASSERT_TRUE(after.has_value()) << c.label;
        EXPECT_EQ(after->shown, c.shownAfter) << c.hex << " " << c.label << " " << c.option;
    }
}

// The count is forced into its range instead of being refused, unlike a number that does not fit
// into a byte. Byte 1 holds it.
TEST(PinEditor, CountStaysWithinOneToEight)
{
    const auto working = open("1101040d001100");
    const auto row = rowLabelled(working, "Count:");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(applyPinChoice(working, row->rowId, "0")[1], 1);
    EXPECT_EQ(applyPinChoice(working, row->rowId, "200")[1], 8);
    // "none" stands for 200, which is above the range like the "200" before it and so also ends at
    // 8.
    EXPECT_EQ(applyPinChoice(working, row->rowId, "none")[1], 8);
}

// The hex must have an even number of digits, at least two, and nothing but hex digits. What the
// bytes mean is not judged here.
TEST(PinEditor, OpensOnlyReadableRecords)
{
    EXPECT_EQ(openWorkingCopy("0201050d00"), (ItemBytes{2, 1, 5, 13, 0, 0, 0}));
    // The two zeros are added to a short record whatever its length; it is not filled up to seven
    // values. One value becomes three, five become seven.
    EXPECT_EQ(openWorkingCopy("02"), (ItemBytes{2, 0, 0}));
    // Six values stay six. The missing byte 6 is added only when a choice writes it.
    EXPECT_EQ(openWorkingCopy("0201050d0005"), (ItemBytes{2, 1, 5, 13, 0, 5}));
    EXPECT_EQ(openWorkingCopy("0201050d00c800"), (ItemBytes{2, 1, 5, 13, 0, 200, 0}));
    for (const char *bad : {"", "0", "0201050d00c80", "02zz050d00c800", "not hex"})
        EXPECT_FALSE(openWorkingCopy(bad).has_value()) << bad;
}

// A refusal returns the bytes exactly as they were given, without an error. A caller that must
// tell the user has to compare before and after.
TEST(PinEditor, RefusesChoicesItCannotStore)
{
    const auto relay = open("0201050d00c800");
    const auto pinOutput = rowLabelled(relay, "Pin Output");
    ASSERT_TRUE(pinOutput.has_value());
    // A pin must be plain digits from 0 to 255. The cases include those that common number parsers
    // let through, such as the leading space in " 5" and the leading digit of "1.5", and one too
    // long for a 32-bit integer.
    for (const char *bad : {"", "abc", "-1", "256", "1.5", " 5", "99999999999999"})
        EXPECT_EQ(applyPinChoice(relay, pinOutput->rowId, bad), relay) << bad;

    // A row of another kind, or of another analog mode, or no row at all, changes nothing.
    const auto fan = open("0d010d0d001100");
    const auto fanRow = rowLabelled(fan, "Out 1");
    ASSERT_TRUE(fanRow.has_value());
    // Row ids are unique across kinds here: the fan's first output is not taken for a row of the
    // relay, although "4" would be a valid pin for either.
    EXPECT_EQ(applyPinChoice(relay, fanRow->rowId, "4"), relay);
    // Both are analog inputs, kind 11, and differ in the mode: 0 here and 2 in the next record. A
    // row id left over from before a mode change must not write a resistor step into byte 3, which
    // holds another value in mode 0.
    const auto voltage = open("0b01110d001100");
    const auto ntc = open("0b0111070211");
    const auto resistor = rowLabelled(ntc, "Resistor Value");
    ASSERT_TRUE(resistor.has_value());
    EXPECT_EQ(applyPinChoice(voltage, resistor->rowId, "500"), voltage);
    for (int id : {-1, 100000})
        EXPECT_EQ(applyPinChoice(relay, id, "4"), relay);
    // Without bytes there is no kind to look up, and the result stays empty instead of growing a
    // record.
    EXPECT_EQ(applyPinChoice(ItemBytes{}, pinOutput->rowId, "4"), ItemBytes{});

    const auto remote = open("05010c0d001100");
    const auto signal = rowLabelled(remote, "type:");
    ASSERT_TRUE(signal.has_value());
    // The two signal names must match exactly, capitals included. The GPRS row is looser and takes
    // other texts as active.
    EXPECT_EQ(applyPinChoice(remote, signal->rowId, "RF"), remote);
}

TEST(PinEditor, OptionListsFollowTheChip)
{
    struct Case {
        const char *hex;
        const char *chip;
        const char *label;
        std::vector<std::string> options; // empty: check size/first/last below
        // Zero selects the full comparison with options. A case with an empty list and size 0
        // therefore expects a row without options, as "Input" has when there is no chip.
        std::size_t size;
        const char *first;
        const char *last;
    };
    // The sizes follow from the pin lists plus what a row adds. The ESP8266 has 11 pins to offer,
    // so an output with "Serial" has 12 options and an LED with "none" has 12. The expander offers
    // its own 32 pins on whichever chip, 33 with "none" for the input, but its LED is a pin of the
    // chip and so has 12 again. On an unknown chip the relay's input offers nothing, while the
    // fan's analog control still offers "none".
    const Case cases[] = {
        {"0201050d00c800", "ESP8266", "Pin Output",
         {"16", "5", "4", "0", "2", "14", "12", "13", "15", "3", "1", "Serial"}, 0, "", ""},
        {"0401050d00c800", "ESP32C3", "Pin Output", {}, 16, "0", "Serial"},
        {"0301050d00c800", "ESP8266", "Pin Output",
         {"16", "5", "4", "0", "2", "14", "12", "13", "15", "3", "1"}, 0, "", ""},
        {"18010c0d00c800", "ESP32", "Pin Output", {}, 25, "36", "15"},
        {"1601050d00c800", "ESP8266", "Pin Output", {}, 32, "1", "32"},
        {"1601050d00c800", "ESP8266", "Input", {}, 33, "1", "none"},
        {"1601050d00c800", "ESP8266", "LED", {}, 12, "16", "none"},
        {"0201050d00c800", "ESP32S3", "Input", {}, 39, "0", "none"},
        {"0201050d00c800", "ESP32S3", "LED", {}, 39, "0", "none"},
        {"070102c8001100", "ESP32S3", "Receiver Pin", {}, 39, "0", "none"},
        {"13011b0d0011c8", "ESP32S3", "RS485 Pin:", {}, 39, "0", "none"},
        {"0201050d00c800", "ESP8266", "HIGH OR LOW", {"Active_LOW", "Active_HIGH"}, 0, "", ""},
        {"0201050d00c800", "ESP8266", "Input type", {"Switch", "Push"}, 0, "", ""},
        {"0901020d001100", "ESP8266", "State", {"ON When Wifi Connected", "Off When Wifi Connected"}, 0, "", ""},
        {"0901020d001100", "ESP8266", "loop state", {"true", "false"}, 0, "", ""},
        {"0901020d001100", "ESP8266", "LED WIFI FAIL Blink", {"true", "false"}, 0, "", ""},
        {"0b00110d011100", "ESP8266", "Reverse", {"false", "true"}, 0, "", ""},
        {"0001050d0b1100", "ESP8266", "type", {"DHT11", "DHT22", "DHT21"}, 0, "", ""},
        {"0b01110d001100", "ESP8266", "RES (Analog pin -GND)", {}, 101, "0", "100"},
        {"0b01110d001100", "ESP8266", "Pin Analog Input", {"17"}, 0, "", ""},
        // Only what byte 3 can hold: 50 steps of 500.
        {"0b0111070211", "ESP8266", "Resistor Value", {}, 51, "0", "25000"},
        {"1101040d001100", "ESP8266", "Count:", {"1", "2", "3", "4", "5", "6", "7", "8"}, 0, "", ""},
        {"05010c0d001100", "ESP8266", "type:", {"rf", "ir"}, 0, "", ""},
        {"14001b0d001100", "ESP8266", "GPRS:", {"Disactive", "active"}, 0, "", ""},
        {"0d010d0d001100", "ESP8266", "analog pin control", {"17", "none"}, 0, "", ""},
        // An unknown chip offers only what the rows add to the chip lists.
        {"0201050d00c800", "ESP9000", "Pin Output", {"Serial"}, 0, "", ""},
        {"0201050d00c800", "", "Input", {}, 0, "", ""},
        {"0d010d0d001100", "", "analog pin control", {"none"}, 0, "", ""},
        {"0d010d0d001100", "", "Out 1", {}, 0, "", ""},
        {"1601050d00c800", "", "Pin Output", {}, 32, "1", "32"},
        {"1601050d00c800", "", "Input", {}, 33, "1", "none"},
    };
    for (const auto &c : cases) {
        // The chip matters here, unlike in the tests that look only at the shown value: it decides
        // which pins are offered.
        const auto row = rowLabelled(open(c.hex), c.label, c.chip);
        ASSERT_TRUE(row.has_value()) << c.hex << " " << c.label;
        if (c.size == 0) {
            EXPECT_EQ(row->options, c.options) << c.hex << " " << c.chip << " " << c.label;
            continue;
        }
        // Ends the test on a wrong size, so that reading the first and last option below cannot
        // touch an empty list.
        ASSERT_EQ(row->options.size(), c.size) << c.hex << " " << c.chip << " " << c.label;
        EXPECT_EQ(row->options.front(), c.first);
        EXPECT_EQ(row->options.back(), c.last);
        if (std::string(c.last) == "none" && std::string(c.chip) == "ESP32S3") {
            // "none" comes last, so the highest pin of the ESP32-S3, 48, is the one before it:
            // index 37 of 39.
            EXPECT_EQ(row->options[row->options.size() - 2], "48");
        }
    }
    // Only the relay and the dimmer can drive the serial output.
    for (const char *hex : {"0301050d00c800", "18010c0d00c800", "1601050d00c800"}) {
        const auto row = rowLabelled(open(hex), "Pin Output", "ESP32");
        ASSERT_TRUE(row.has_value());
        // Counted over the whole list, since checking only the last option would miss a "Serial"
        // placed elsewhere.
        EXPECT_EQ(std::count(row->options.begin(), row->options.end(), "Serial"), 0) << hex;
    }
}

// Texts that are not among the named choices pass through unchanged, pin numbers as well as
// "Serial", which is turned into its stored value elsewhere. Several names share a number, so a 1
// alone does not tell which text was chosen; the row has to know.
TEST(PinEditor, SelectorsConversion)
{
    const std::pair<const char *, const char *> cases[] = {
        {"none", "200"}, {"Active_LOW", "1"}, {"Switch", "1"}, {"ON When Wifi Connected", "1"},
        {"Active_HIGH", "0"}, {"Push", "0"}, {"Off When Wifi Connected", "0"}, {"DHT11", "11"},
        {"DHT21", "21"}, {"DHT22", "22"}, {"14", "14"}, {"Serial", "Serial"}, {"", ""},
    };
    for (const auto &[chosen, passed] : cases)
        EXPECT_EQ(selectors(chosen), passed) << chosen;
    // The way back translates only the 200. The "20" below makes sure that the whole text is
    // compared and not just its start.
    EXPECT_EQ(selectorsShown("200"), "none");
    EXPECT_EQ(selectorsShown("20"), "20");
}

// A current pin the chip lacks is marked in its box, every other value reads as the row shows it.
TEST(PinEditor, ShownLabelMarksAPinTheChipLacks)
{
    struct Case {
        const char *hex;
        const char *chip;
        // Holds shownLabel as the second text, although the type is the one used for shown values
        // in the other tests.
        Shown labels; // label, shownLabel
    };
    // 0x1a is 26, 0x24 is 36 and 0x1e is 30. In the expander record 26 appears twice: as the
    // expander's output it stays bare, as the LED it is a pin of the chip and gets the mark. The
    // resistor values 1 and 13 of the analog input are no pins and are never marked. On the
    // ESP32-S3 the analog pin 26 exists and 22 does not.
    const Case cases[] = {
        {"02011a2400c800", "ESP8266",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "26 (not on ESP8266)"},
          {"Pull Up OR Down For Input", "Active_LOW"}, {"Input", "36 (not on ESP8266)"},
          {"Input type", "Push"}, {"LED", "none"}}},
        {"02011a2400c800", "ESP32",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "26"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "36"}, {"Input type", "Push"}, {"LED", "none"}}},
        // The expander's pins are not the chip's; its output's LED is.
        {"16011a1e001a00", "ESP8266",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "26"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "30"}, {"Input type", "Push"}, {"LED", "26 (not on ESP8266)"}}},
        // "Serial" and the fan's "none" are no pins; flash pins exist, their risk is marked elsewhere.
        {"0301d2c801c801", "ESP32C3",
         {{"HIGH OR LOW", "Active_LOW"}, {"Pin Output", "Serial"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "none"}, {"Input type", "Switch"}, {"LED", "none"}}},
        {"0d1b0c0d003700", "ESP32C3",
         {{"Out 1", "27 (not on ESP32C3)"}, {"Out 2", "12"}, {"Out 3", "13"}, {"HIGH OR LOW", "Active_HIGH"},
          {"analog pin control", "none"}}},
        {"0b011a0d001100", "ESP32S3",
         {{"Pin Analog Input", "26"}, {"RES (Analog pin -GND)", "1"}, {"RES (Source-Analog pin )", "13"}}},
        {"0b01160d001100", "ESP32S3",
         {{"Pin Analog Input", "22 (not on ESP32S3)"}, {"RES (Analog pin -GND)", "1"},
          {"RES (Source-Analog pin )", "13"}}},
        // An unknown chip is not judged.
        {"02011a2400c800", "",
         {{"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "26"}, {"Pull Up OR Down For Input", "Active_LOW"},
          {"Input", "36"}, {"Input type", "Push"}, {"LED", "none"}}},
    };
    for (const auto &c : cases) {
        Shown labels;
        for (const auto &row : pinEditorRows(open(c.hex), c.chip).rows)
            labels.emplace_back(row.label, row.shownLabel);
        // Whole editors are compared, so a mark that turned up on a setting such as "Input type"
        // would fail as well.
        EXPECT_EQ(labels, c.labels) << c.hex << " on " << c.chip;
    }
    // The value the row holds stays the bare pin, which the options are matched against.
    const auto row = rowLabelled(open("02011a2400c800"), "Pin Output");
    ASSERT_TRUE(row.has_value());
    // The same row has the label "26 (not on ESP8266)". Code that looks for the current option or
    // stores the value must use this one, because the marked text is not a number and would be
    // refused as a choice.
    EXPECT_EQ(row->shown, "26");
}
