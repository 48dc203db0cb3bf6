#pragma once
#include "configitem.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Far more items than anyone edits (an upload takes 32). A longer list from outside (the
// command line, a configuration file, a backup, the stored work) is refused before any of
// it is used, so a hostile file can never cost minutes and gigabytes.
inline constexpr std::size_t maxListItems = 1000;

// Why a list of `count` items is refused ("the list holds 6000 items, more than the 1000 a
// list may hold"), or nothing when it is short enough.
std::optional<std::string> tooManyItems(std::size_t count);

// The item list as JSON: an array of objects, each member a text, in the item's order.
nlohmann::ordered_json itemsToJson(const ItemList &items);

// Reads an item list. Anything but an array of at most maxListItems objects whose members
// are all texts gives no value, and `error` (when given) says which item and member is wrong.
std::optional<ItemList> itemsFromJson(const nlohmann::ordered_json &json, std::string *error = nullptr);

// The same from a text (a configuration file's plain text, the command line's input). Text
// that is not JSON or nests deeper than any item list gives no value, and `error` says why.
std::optional<ItemList> itemsFromJsonText(std::string_view text, std::string *error = nullptr);

// The compact text the program writes and hashes: no blanks, members in insertion order,
// non-ASCII as UTF-8. Invalid UTF-8 in a text is replaced by U+FFFD instead of failing.
std::string compactJson(const nlohmann::ordered_json &json);
