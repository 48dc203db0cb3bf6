#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The small numbers (0 to 255) an item's "data" text encodes; byte 0 is the kind code.
using ItemBytes = std::vector<int>;

// Reads successive pairs of hex digits (either case). Odd length or a non-hex character
// gives no value: the caller decides how to report it.
std::optional<ItemBytes> hexStringToList(std::string_view hex);

// Two lowercase hex digits per value, no separator. Values are taken modulo 256.
std::string byteListToHexString(const ItemBytes &bytes);
