// The device key from a key reply: hex of "ID-MAC[-more]".
#include "protocol.h"
#include "zozfile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view key(reinterpret_cast<const char *>(data), size);
    const auto identity = decodeDeviceKey(key);
    // The id is the text before the first "-"; both parts go into files and requests as text.
    if (identity
        && (identity->deviceid.find('-') != std::string::npos || !isValidUtf8(identity->deviceid)
            || !isValidUtf8(identity->macaddress)))
        std::abort();
    return 0;
}
