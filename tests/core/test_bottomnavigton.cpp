/*
 * Checks the text conversions behind two option pickers and the record bytes that an analog mode
 * changes. A stored value is shown as a label, the chosen label is passed on as a number in text
 * form, analogModeNumber turns that text into an integer, and applyAnalogMode writes it into the
 * record.
 */
#include "bottomnavigton.h"

#include <gtest/gtest.h>

#include <utility>

TEST(Bottomnavigton, ModePickerTexts)
{
    const std::pair<const char *, const char *> shown[] = {
        {"0", "Voltage"}, {"1", "percentage"}, {"2", "NTC"}, {"200", "none"}, {"3", "3"}, {"", ""}, {"int", "int"},
    };
    for (const auto &[value, text] : shown)
        EXPECT_EQ(selectorsxShown(value), text) << value;

    // Not the reverse of the table above: "none" is shown for 200 but passes 0, and lower-case
    // "voltage" is not recognised and passes 0 as well.
    const std::pair<const char *, const char *> passed[] = {
        {"Voltage", "0"}, {"percentage", "1"}, {"NTC", "2"}, {"none", "0"}, {"voltage", "0"}, {"", "0"},
    };
    for (const auto &[chosen, text] : passed)
        EXPECT_EQ(selectorsxPassed(chosen), text) << chosen;

    EXPECT_EQ(selectorsxOption("200"), "none");
    EXPECT_EQ(selectorsxOption("Voltage"), "Voltage");
    EXPECT_EQ(analogModeOptions, (std::vector<std::string>{"Voltage", "percentage"}));
}

TEST(Bottomnavigton, ValueTypePickerPassesTextsUnchanged)
{
    EXPECT_EQ(valueTypeOptions, (std::vector<std::string>{"int", "bool", "double"}));
    for (const char *text : {"int", "bool", "double", "200", ""}) {
        EXPECT_EQ(selectorsxxxShown(text), text);
        EXPECT_EQ(selectorsxxxPassed(text), text);
    }
}

TEST(Bottomnavigton, ModeNumberFromPassedText)
{
    // The whole text has to be a number, so "1a" gives 0 and not 1.
    const std::pair<const char *, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"", 0}, {"x", 0}, {"-1", 0}, {"1a", 0}};
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(analogModeNumber(text), mode) << text;
}

TEST(Bottomnavigton, AnalogModeWritesReverseAndMode)
{
    struct Case {
        const char *hex;
        int mode;
        const char *written;
    };
    // The mode goes to byte 4 and the flag to byte 1. A short record is padded with zeros up to
    // byte 4, a mode that does not fit a byte changes nothing, and an empty record stays empty.
    const Case cases[] = {
        {"0b01110d001100", 1, "0b00110d011100"}, // percentage clears byte 1
        {"0b00110d011100", 0, "0b01110d001100"}, // Voltage sets it again
        {"0b00110d011100", 2, "0b01110d021100"}, // and so does NTC
        {"0b0011", 1, "0b00110001"},             // a short record is lengthened
        {"0b01110d001100", 256, "0b01110d001100"},
        {"0b01110d001100", -1, "0b01110d001100"},
        {"", 1, ""},
    };
    for (const auto &c : cases) {
        const auto bytes = hexStringToList(c.hex);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(byteListToHexString(applyAnalogMode(*bytes, c.mode)), c.written) << c.hex << " " << c.mode;
    }
}
