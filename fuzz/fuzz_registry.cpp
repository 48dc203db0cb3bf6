// The device registry "data.json": a device recorded into whatever text the file holds.
// The input is the device id, hash and MAC address (each ended by a backslash and one more
// character) followed by the old file text.
#include "save.h"
#include "zozfile.h"

#include <nlohmann/json.hpp>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

// The first entry with the id carries the hash.
bool recorded(const std::string &text, const std::string &id, const std::string &hash)
{
    const auto list = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!list.is_array())
        return false;
    for (const auto &entry : list) {
        const auto it = entry.find("id");
        if (it != entry.end() && it->is_string() && *it == id) {
            const auto stored = entry.find("hash");
            return stored != entry.end() && *stored == hash;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string id = input.ConsumeRandomLengthString();
    const std::string hash = input.ConsumeRandomLengthString();
    const std::string mac = input.ConsumeRandomLengthString();
    const std::string oldText = input.ConsumeRemainingBytesAsString();

    const RegistryUpdate update = updateDeviceRegistry(oldText, id, hash, mac);
    // White space around the tokens changes nothing: an indented registry, spliced once its
    // white space is dropped, gives the text the full parse writes.
    if (!oldText.empty()) {
        const RegistryUpdate spaced = updateDeviceRegistry(" \n" + oldText + "\t\r\n", id, hash, mac);
        if (spaced.text != update.text || spaced.oldTextUnreadable != update.oldTextUnreadable)
            std::abort();
    }
    // The id, hash and MAC address come from the device key and the server as UTF-8.
    if (!update.text || !isValidUtf8(id) || !isValidUtf8(hash) || !isValidUtf8(mac))
        return 0;
    // The device is found in the new text, and recording it again changes nothing.
    const RegistryUpdate again = updateDeviceRegistry(*update.text, id, hash, mac);
    if (!recorded(*update.text, id, hash) || again.text != update.text || again.oldTextUnreadable)
        std::abort();
    return 0;
}
