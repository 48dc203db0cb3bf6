#pragma once
#include "configitem.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The item list as JSON: an array of objects, each member a text, in the item's order.
nlohmann::ordered_json itemsToJson(const ItemList &items);

// Reads an item list. Anything but an array of objects whose members are all texts gives
// no value, and `error` (when given) says which item and member is wrong.
std::optional<ItemList> itemsFromJson(const nlohmann::ordered_json &json, std::string *error = nullptr);

// The same from a text (a configuration file's plain text, the command line's input). Text
// that is not JSON or nests deeper than any item list gives no value, and `error` says why.
std::optional<ItemList> itemsFromJsonText(std::string_view text, std::string *error = nullptr);

// The compact text the program writes and hashes: no blanks, members in insertion order,
// non-ASCII as UTF-8. Invalid UTF-8 in a text is replaced by U+FFFD instead of failing.
std::string compactJson(const nlohmann::ordered_json &json);
