/*
 * Supplies the pin numbers, as texts, that can be offered for each chip family and for the port
 * expander. A table built on first use holds one output and one analog list per chip; gettype()
 * finds the chip's row and derives the input list from the output list. Callers get copies, so the
 * shared table never changes.
 */
#include "cachehalper.h"

#include <array>

namespace {

struct ChipPins {
    std::string_view chip;
    PinList output;
    PinList analog;
};

PinList numbered(int from, int to)
{
    PinList pins;
    for (int n = from; n <= to; ++n)
        pins.push_back(std::to_string(n));
    return pins;
}

PinList esp32s3Outputs()
{
    // Numbers 22 to 32 are left out, which gives 22 + 16 = 38 entries.
    PinList pins = numbered(0, 21);
    PinList high = numbered(33, 48);
    pins.insert(pins.end(), high.begin(), high.end());
    return pins;
}

const std::array<ChipPins, 4> &chipTable()
{
    static const std::array<ChipPins, 4> table{{
        {chips::esp8266,
         {"16", "5", "4", "0", "2", "14", "12", "13", "15", "3", "1"},
         {"17"}},
        {chips::esp32,
         {"36", "39", "34", "35", "32", "33", "25", "26", "27", "14", "12", "13", "23",
          "22", "1", "3", "21", "19", "18", "5", "17", "16", "4", "2", "15"},
         {"36", "39", "34", "35", "32", "33", "37", "38"}},
        {chips::esp32c3,
         {"0", "1", "2", "3", "4", "5", "6", "19", "18", "7", "8", "9", "10", "20", "21"},
         {"2", "3", "0", "1", "5", "4"}},
        {chips::esp32s3,
         esp32s3Outputs(),
         {"4", "5", "6", "7", "15", "16", "17", "18", "8", "3", "9", "10", "11", "12",
          "13", "14", "1", "2", "20", "19"}},
    }};
    return table;
}

} // namespace

PinList gettype(std::string_view selector, std::string_view chip)
{
    for (const ChipPins &pins : chipTable()) {
        if (pins.chip != chip)
            continue;
        if (selector == pinlist::analog)
            return pins.analog;
        if (selector == pinlist::input) {
            // The copy is needed because the row is const and shared; "none" must not end up in
            // the output list.
            PinList input = pins.output;
            input.emplace_back(noPinText);
            return input;
        }
        if (selector == pinlist::output)
            return pins.output;
        // The chip matched but the selector did not, so searching the other rows would be
        // pointless.
        return {};
    }
    return {};
}

PinList expanderPinList()
{
    return numbered(1, 32);
}

PinList expanderInputList()
{
    PinList pins = numbered(1, 32);
    pins.emplace_back(noPinText);
    return pins;
}
