#pragma once
#include "configitem.h"

#include <optional>
#include <string>
#include <string_view>

// A recipe: what a production line runs, fixed once and saved as one file, so every board of
// the line gets the same work and a pass can name the work it got.
//
// Its canonical text is compact JSON (no blanks, UTF-8) with these members, always all of
// them and in this order:
//   "items"          the item list (an array of objects whose members are texts)
//   "name"           the device name ("" = the device type)
//   "company"        the company name
//   "icon"           the device icon's number, as a text
//   "online"         true: each board is registered on the server
//   "flash"          true: the flasher runs on each board first
//   "flasherSha256"  the SHA-256 of the flasher file (64 lowercase hex digits); "" without flash
//   "baudRate"       the flasher's speed, as a text
//   "erase"          true: the flasher erases the whole flash first
// A recipe file holds this text and a newline. The fingerprint is the first 12 hex digits
// of the SHA-256 of the canonical text (without the newline), so it depends on the recipe
// only, never on how a file spelled it.
struct Recipe {
    ItemList items;
    std::string name;
    std::string company;
    std::string icon = "5";
    bool online = true;
    bool flash = false;
    std::string flasherSha256;
    std::string baudRate = "115200";
    bool erase = false;

    bool operator==(const Recipe &) const = default;
};

inline constexpr std::size_t recipeFingerprintDigits = 12;

std::string recipeCanonicalText(const Recipe &recipe);
std::string recipeFingerprint(const Recipe &recipe);

// Reads a recipe from a file's text. Anything but an object with exactly the members above,
// each of its kind, gives no value, and `error` says which member is wrong, never quoting
// the text.
std::optional<Recipe> recipeFromText(std::string_view text, std::string *error);

// The recipe in the file at `path` (at most maxUserFileBytes); `error` names the path.
std::optional<Recipe> readRecipeFile(const std::string &path, std::string *error);
