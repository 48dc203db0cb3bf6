// The keys file the maker hands out: token, password and server.
#include "keysfile.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

bool headerSafe(const std::string &text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    isValidServerText(text);
    const auto read = readKeysFile(text);
    if (!read)
        return 0;
    // Whatever is taken goes into the registration address and request headers as it stands.
    if ((read->server && !isValidServerText(*read->server)) || (read->token && !headerSafe(*read->token))
        || (read->password && !headerSafe(*read->password)))
        std::abort();
    return 0;
}
