#include "icons.h"

#include <charconv>

namespace {

constexpr int iconCount = 128;
// Entries up to this index are the small switch icons; the rest are drawn wider.
constexpr int lastNarrowIcon = 65;
constexpr int narrowWidth = 27;
constexpr int wideWidth = 40;
// Entry 3 has its own image; no entry uses the number 4.
constexpr int renamedEntry = 3;
constexpr const char *renamedAsset = "assets/4123.png";

std::vector<IconEntry> buildIcons()
{
    std::vector<IconEntry> icons;
    icons.reserve(iconCount);
    for (int k = 0; k < iconCount; ++k) {
        const int width = k <= lastNarrowIcon ? narrowWidth : wideWidth;
        if (k == renamedEntry)
            icons.push_back({renamedAsset, width});
        else
            icons.push_back({"assets/" + std::to_string(k + 1) + ".png", width});
    }
    return icons;
}

} // namespace

const std::vector<IconEntry> &iconsSWITCH()
{
    static const std::vector<IconEntry> icons = buildIcons();
    return icons;
}

std::optional<IconEntry> iconEntry(std::string_view indexText)
{
    // Plain decimal digits only: no sign, no spaces, no trailing text.
    if (indexText.empty() || indexText.size() > 3)
        return std::nullopt;
    int index = 0;
    const auto *end = indexText.data() + indexText.size();
    const auto [ptr, ec] = std::from_chars(indexText.data(), end, index);
    if (ec != std::errc{} || ptr != end || index < 0 || index >= iconCount)
        return std::nullopt;
    return iconsSWITCH()[static_cast<std::size_t>(index)];
}
