#pragma once
#include "configitem.h"

#include <optional>
#include <string>
#include <string_view>

// An item list in a file the user names: a JSON array of items, or a configuration file
// (.zoz) sealed with the installation's key and IV (raw bytes, see zozfile.h).

enum class ItemsFileFormat {
    json,       // the JSON array only
    jsonOrZoz,  // the JSON array, else a configuration file
    zoz,        // a configuration file only
};

struct ZozSecret {
    std::string_view key;
    std::string_view iv;
};

// The list in the file at `path`, read whole (at most maxUserFileBytes). No value when the
// file cannot be read or holds no item list in `format`; `error` then says why, naming the
// path ("PATH: it is not JSON (...)", "PATH: item 2 member "Icon" is not a text"), never
// quoting the file's bytes. `secret` is used only for configuration files.
std::optional<ItemList> readItemsFile(const std::string &path, ItemsFileFormat format, std::string *error,
                                      const ZozSecret &secret = {});
