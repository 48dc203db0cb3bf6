/*
 * Converts between hex text and lists of small numbers, two digits per number; reading is strict
 * and gives no partial list, while writing accepts whatever int it is given.
 */
#include "hex.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<ItemBytes> hexStringToList(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    ItemBytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "1f" gives 1 * 16 + 15 = 31. An empty text never gets here and yields an empty list, not
        // a failure.
        bytes.push_back(high * 16 + low);
    }
    return bytes;
}

std::string byteListToHexString(const ItemBytes &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (int value : bytes) {
        // Keeps the low eight bits, so the digit lookups stay in range: 300 becomes 44 and is
        // written "2c".
        const unsigned byte = static_cast<unsigned>(value) & 0xffu;
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xfu]);
    }
    return text;
}
