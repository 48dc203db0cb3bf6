#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One image of the icon table: the packaged asset name and the width it is drawn at.
struct IconEntry {
    std::string asset;
    int width;
};

// The fixed 128-entry icon table; an item's "Icon" text and the device icon are indexes into it.
const std::vector<IconEntry> &iconsSWITCH();

// The entry for a decimal index text "0".."127"; nothing for any other text (the caller shows a
// placeholder).
std::optional<IconEntry> iconEntry(std::string_view indexText);
