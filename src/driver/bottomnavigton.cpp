/*
 * Translates between the texts the option pickers display and the texts they pass on, and reads
 * and writes the analog mode in an item's bytes. One table serves both directions: a value is
 * looked up by its passed text, a choice by its shown text. What selectorsxPassed() returns is a
 * number text that analogModeNumber() can parse for applyAnalogMode().
 */
#include "bottomnavigton.h"

#include "bytelayout.h"
#include "cachehalper.h"

#include <charconv>

namespace {

struct ModeText {
    std::string_view passed;
    std::string_view shown;
};

constexpr ModeText modeTexts[] = {
    {"0", "Voltage"},
    {"1", "percentage"},
    {"2", "NTC"},
};

constexpr std::string_view fallbackMode = "0";
constexpr std::size_t reversePosition = 1;
constexpr std::size_t modePosition = 4;

std::string noneFor200(std::string_view text)
{
    return text == std::to_string(noPin) ? std::string(noPinText) : std::string(text);
}

} // namespace

std::string selectorsxShown(std::string_view valueText)
{
    for (const auto &mode : modeTexts) {
        if (mode.passed == valueText)
            return std::string(mode.shown);
    }
    return noneFor200(valueText);
}

std::string selectorsxOption(std::string_view optionText)
{
    return noneFor200(optionText);
}

std::string selectorsxPassed(std::string_view chosenText)
{
    for (const auto &mode : modeTexts) {
        if (mode.shown == chosenText)
            return std::string(mode.passed);
    }
    return std::string(fallbackMode);
}

std::string selectorsxxxShown(std::string_view valueText)
{
    return std::string(valueText);
}

std::string selectorsxxxPassed(std::string_view chosenText)
{
    return std::string(chosenText);
}

int analogModeNumber(std::string_view passedText)
{
    int mode = 0;
    const char *end = passedText.data() + passedText.size();
    const auto [ptr, ec] = std::from_chars(passedText.data(), end, mode);
    // The end check refuses trailing characters, so "1x" counts as 0 rather than 1.
    if (passedText.empty() || ec != std::errc{} || ptr != end || mode < 0)
        return 0;
    return mode;
}

int analogModeOf(const ItemBytes &bytes)
{
    return bytes.size() > modePosition ? bytes[modePosition] : 0;
}

ItemBytes applyAnalogMode(ItemBytes bytes, int mode)
{
    // A record without a kind code is not an analog sensor's.
    if (bytes.empty() || mode < 0 || mode > 255)
        return bytes;
    // Must come before the writes below: a 2-byte record grows to 5 bytes, so positions 1 and 4
    // both exist.
    if (bytes.size() <= modePosition)
        bytes.resize(modePosition + 1, 0);
    // NTC takes the same branch as voltage, so mode 2 also stores 1 here.
    bytes[reversePosition] = mode == analogmode::percentage ? 0 : 1;
    bytes[modePosition] = mode;
    return bytes;
}
