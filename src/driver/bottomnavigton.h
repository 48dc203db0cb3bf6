#pragma once
#include "hex.h"

#include <string>
#include <string_view>
#include <vector>

// The two option pickers of the presentation dialogs: how they show the current value and
// an option, and what a chosen option passes on.

// The analog sensor's mode picker offers these; "NTC" can be shown but not chosen.
inline const std::vector<std::string> analogModeOptions{"Voltage", "percentage"};
// The serial sensor's value-type picker.
inline const std::vector<std::string> valueTypeOptions{"int", "bool", "double"};

// "0" "Voltage", "1" "percentage", "2" "NTC", "200" "none", anything else unchanged.
std::string selectorsxShown(std::string_view valueText);
// An option as the menu lists it: "200" as "none".
std::string selectorsxOption(std::string_view optionText);
// "Voltage" "0", "percentage" "1", "NTC" "2", anything else "0".
std::string selectorsxPassed(std::string_view chosenText);

// The value-type picker shows and passes texts as they are.
std::string selectorsxxxShown(std::string_view valueText);
std::string selectorsxxxPassed(std::string_view chosenText);

// The mode number the analog dialog reads from a passed text; empty or unreadable counts as 0.
int analogModeNumber(std::string_view passedText);

// Applies an analog sensor's mode to its bytes: byte 1 = 0 for "percentage" and 1 otherwise,
// byte 4 = the mode. A short record is lengthened with zeros; an empty record or a mode
// outside 0 to 255 leaves the bytes unchanged.
ItemBytes applyAnalogMode(ItemBytes bytes, int mode);

// The mode an analog sensor's bytes hold (byte 4; 0 when the record is shorter).
int analogModeOf(const ItemBytes &bytes);
