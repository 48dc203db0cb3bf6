#pragma once
#include "cachehalper.h"
#include "hex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pin editor sheet as data: the rows an item's kind shows, what each row offers, and what
// a choice writes into the item's bytes. The sheet draws the rows and calls applyPinChoice.

// The option lists a row can offer.
enum class PinOptions {
    Level,          // "Active_LOW", "Active_HIGH"
    InputType,      // "Switch", "Push"
    WifiState,      // "ON When Wifi Connected", "Off When Wifi Connected"
    Dht,            // "DHT11", "DHT22", "DHT21"
    Resistor,       // "0" .. "100"
    SeriesResistor, // "0", "500", .. "25000", the values the NTC's byte can hold
    FalseTrue,      // "false", "true"
    TrueFalse,      // "true", "false"
    Count,          // "1" .. "8"
    Signal,         // "rf", "ir"
    Gprs,           // "Disactive", "active"
    Output,         // the chip's lists
    OutputOrSerial, // the output list followed by "Serial"
    Input,
    Analog,
    AnalogOrNone,   // the analog list followed by "none"
    ExpanderPin,
    ExpanderInput,
};

// The list `which` on a device of chip type `chip`; chip lists are empty for an unsupported
// chip, but the entries added to them ("Serial", "none") are still offered.
PinList pinOptionList(PinOptions which, std::string_view chip);

// "0" to "100", and 500 times 0 to 100.
PinList generateResistorValues();
PinList generateResistorValuesres();

// How a row's current value text reads.
std::string selectorsShown(std::string_view valueText);
// What a chosen option text passes on to the row ("none" -> "200", "Active_LOW" -> "1", ...).
std::string selectors(std::string_view chosenText);

struct PinEditorRow {
    std::string label;
    std::string shown;                // the current value, as the row shows it
    std::string shownLabel;           // how the box reads it: a pin the chip lacks is marked,
                                      // "26 (not on ESP8266)", though no option offers it
    std::vector<std::string> options; // in order, as listed
    int rowId = -1;                   // hand back to applyPinChoice
    std::size_t position = 0;         // the byte the row writes
};

struct PinEditorModel {
    std::string title;
    std::vector<PinEditorRow> rows;
};

inline constexpr std::string_view pinEditorTitle = "Add Device";

// The working copy the sheet edits, from the item's "data" text. Records shorter than six
// values get two zeros appended. Nothing for a text that is not hex or holds no kind code:
// the sheet does not open on it, so a broken record is never rewritten as some other kind.
std::optional<ItemBytes> openWorkingCopy(std::string_view dataHex);

// The title and the rows of the working copy's kind, in order. Kinds without rows (16, 23,
// 25, unknown codes, an analog sensor in a mode other than 0, 1 or 2) give the title alone.
PinEditorModel pinEditorRows(const ItemBytes &working, std::string_view chip);

// Converts the chosen option text and stores it at the row's position, lengthening a short
// record with zeros first. The copy comes back unchanged when the row id is unknown, the row
// does not belong to the copy's kind (or analog mode), or the text does not read as a value
// the row can store.
ItemBytes applyPinChoice(ItemBytes working, int rowId, std::string_view chosenOptionText);
