#pragma once
// What a text on its way to a terminal may hold, decoded on its own (not by the escaper under
// test): well-formed UTF-8 with none of the code points a terminal acts on or that reorder
// what it shows.
#include "zozfile.h"

#include <string_view>

inline bool actsOnTerminal(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f
           || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

inline bool safeOnTerminal(std::string_view text)
{
    if (!isValidUtf8(text))
        return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        if (actsOnTerminal(cp))
            return false;
        i += length;
    }
    return true;
}
