#pragma once
#include <string>
#include <string_view>
#include <vector>

using PinList = std::vector<std::string>;

// The chip families the device reports; any other text has empty pin lists.
namespace chips {
inline constexpr std::string_view esp8266 = "ESP8266";
inline constexpr std::string_view esp32 = "ESP32";
inline constexpr std::string_view esp32c3 = "ESP32C3";
inline constexpr std::string_view esp32s3 = "ESP32S3";
}

// Pin list selectors.
namespace pinlist {
inline constexpr std::string_view analog = "a";
inline constexpr std::string_view input = "i";   // the output list followed by "none"
inline constexpr std::string_view output = "o";
}

inline constexpr std::string_view noPinText = "none";

// The pin list of `chip` chosen by `selector` ("a", "i" or "o"); empty for an
// unsupported chip or selector. Returns a fresh copy the caller may change.
PinList gettype(std::string_view selector, std::string_view chip);

// Pins of the port expander used by the "Digital PCF" kind, the same on every chip:
// "1" to "32", and the input list with "none" after them.
PinList expanderPinList();
PinList expanderInputList();
