// An item's "data" text as it comes from files, backups or the device.
#include "hex.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto bytes = hexStringToList(text);
    if (!bytes)
        return 0;
    // Every value is a byte, and writing them back gives the text in lower case.
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int value : *bytes)
        if (value < 0 || value > 255)
            std::abort();
    if (bytes->size() * 2 != size || byteListToHexString(*bytes) != lower)
        std::abort();
    return 0;
}
