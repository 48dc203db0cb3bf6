// Configuration files: the Base64 text is decrypted and the plain text read as an item
// list. Each input is tried both ways, as a file's text and as the plain text inside one
// (random bytes almost never decrypt, so the plain text would otherwise go unexplored).
#include "itemsjson.h"
#include "jsonparse.h"
#include "zozfile.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The installation's built-in key and IV; the parsers do not depend on their values.
const std::string key = "ZOZ-device-config-key-2024-v1-!!";
const std::string iv = "ZOZ-config-iv-01";

void readItems(const std::string &plain)
{
    std::string error;
    if (const auto items = itemsFromJsonText(plain, &error)) {
        // A list read back writes out as the same JSON value it was read from.
        if (itemsToJson(*items) != parseJsonText(plain).value)
            std::abort();
    }
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    std::string error;
    if (const auto plain = decryptString(text, key, iv, &error)) {
        // Decoding is strict, so a file that opens is exactly what saving its text writes.
        if (encryptString(*plain, key, iv) != std::string(trimmed(text)))
            std::abort();
        readItems(*plain);
    }

    if (isValidUtf8(text)) {
        const auto file = encryptString(text, key, iv);
        if (!file || decryptString(*file, key, iv) != std::string(text))
            std::abort();
        readItems(std::string(text));
    }
    return 0;
}
