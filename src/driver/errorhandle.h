#pragma once
#include "configitem.h"

#include <cstddef>
#include <string>
#include <string_view>

// The answers of the upload check, shown to the user as they are.
namespace checkmessage {
inline constexpr std::string_view ok = "ok";
inline constexpr std::string_view samePin = "You Use Same Gpios(pin) Try Change!!";
inline constexpr std::string_view multiRemotes = "Multi Remotes";
inline constexpr std::string_view multiRgb = "Multi Rgb";
inline constexpr std::string_view multiDht = "Multi Dht";
inline constexpr std::string_view noData = "No Data For Upload";
inline constexpr std::string_view multiSerialSettings = "Multi Serial Settings";
inline constexpr std::string_view tooManyItems = "Max 18 Widget!";
// Followed by the item's 1-based place in the list.
inline constexpr std::string_view invalidItemData = "Invalid item data at position ";
}

// The most items an upload takes (the message above names 18, the device takes 32).
inline constexpr std::size_t maxUploadItems = 32;

// Checks the item list before an upload: "ok", or the first refusal in a fixed order.
// An item whose "data" cannot be read as far as the upload reads it is refused first.
std::string errorchck(const ItemList &items);
