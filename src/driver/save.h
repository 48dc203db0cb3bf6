#pragma once
#include <optional>
#include <string>
#include <string_view>

// The device registry file "data.json": a compact JSON array of {"id","hash","mac"}, one
// object per device recorded after an upload.

inline constexpr std::string_view deviceRegistryFileName = "data.json";

struct RegistryUpdate {
    // The new file text; no value when the old list has an element that is not an object,
    // in which case the file must stay as it is.
    std::optional<std::string> text;
    // The old text was not empty but not a JSON array either: the new text starts a fresh
    // list, so the caller should keep the old file somewhere before replacing it.
    bool oldTextUnreadable = false;
};

// The registry text after recording a device: the first entry with the same "id" gets the
// new "hash" (its other members stay), otherwise a new entry is appended. `oldText` is ""
// when the file does not exist.
RegistryUpdate updateDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                    std::string_view mac);
