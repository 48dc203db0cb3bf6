/*
 * Writes a recipe as canonical JSON text, hashes that text into a short fingerprint, and reads
 * recipes back from text or a file. readRecipeFile loads the bytes and hands them to
 * recipeFromText, which checks the member names, then their kinds, then the rule tying the digest
 * to flashing, and stops at the first failure through refuse. The list of member names, the writer
 * and the reader must agree, so a new member has to be added to all three.
 */
#include "recipe.h"

#include "digest.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "wholefile.h"

#include <algorithm>
#include <array>

// Named, not anonymous: the core compiles as one unit.
namespace recipefile {

using json = nlohmann::ordered_json;

// recipeFromText goes through this list both ways, to find unknown members and to find missing
// ones.
const std::array<const char *, 9> members = {"items",         "name",     "company", "icon", "online", "flash",
                                             "flasherSha256", "baudRate", "erase"};

// Lets a caller store the reason and return "no value" in one statement; `error` may be null when
// nobody wants the reason.
std::optional<Recipe> refuse(std::string *error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

bool isSha256Hex(const std::string &text)
{
    // Capital digits are refused: the digest is part of the canonical text, so two spellings of it
    // would give one flasher two fingerprints.
    return text.size() == 64
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace recipefile

std::string recipeCanonicalText(const Recipe &recipe)
{
    // An ordered_json object keeps the order of insertion, so the order of these assignments is
    // the order in the text. Moving one changes the fingerprint of every recipe.
    recipefile::json value = recipefile::json::object();
    value["items"] = itemsToJson(recipe.items);
    value["name"] = recipe.name;
    value["company"] = recipe.company;
    value["icon"] = recipe.icon;
    value["online"] = recipe.online;
    value["flash"] = recipe.flash;
    value["flasherSha256"] = recipe.flasherSha256;
    value["baudRate"] = recipe.baudRate;
    value["erase"] = recipe.erase;
    return compactJson(value);
}

std::string recipeFingerprint(const Recipe &recipe)
{
    return generateHash(recipeCanonicalText(recipe)).substr(0, recipeFingerprintDigits);
}

std::optional<Recipe> recipeFromText(std::string_view text, std::string *error)
{
    using recipefile::refuse;
    const ParsedJson parsed = parseJsonText(text);
    if (parsed.value.is_discarded())
        return refuse(error, notJsonReason(parsed));
    const auto &value = parsed.value;
    if (!value.is_object())
        return refuse(error, "it is not a recipe (a JSON object)");
    for (const auto &[key, member] : value.items())
        if (std::find(recipefile::members.begin(), recipefile::members.end(), key) == recipefile::members.end())
            return refuse(error, "it has a member no recipe has");
    // Has to come before the reads below: `value` is const, and operator[] on a const object must
    // not be given a name it lacks.
    for (const char *name : recipefile::members)
        if (!value.contains(name))
            return refuse(error, std::string("member \"") + name + "\" is missing");
    const auto textOf = [&](const char *name, std::string &to) {
        if (!value[name].is_string())
            return false;
        to = value[name].get<std::string>();
        return true;
    };
    const auto flag = [&](const char *name, bool &to) {
        if (!value[name].is_boolean())
            return false;
        to = value[name].get<bool>();
        return true;
    };
    Recipe recipe;
    std::string why;
    auto items = itemsFromJson(value["items"], &why);
    if (!items)
        return refuse(error, "member \"items\": " + why);
    recipe.items = std::move(*items);
    // Each name is paired with the field it fills. The first wrong member in this order is the one
    // reported, whatever the order in the file.
    for (const auto &[name, to] : {std::pair{"name", &recipe.name}, std::pair{"company", &recipe.company},
                                   std::pair{"icon", &recipe.icon}, std::pair{"flasherSha256", &recipe.flasherSha256},
                                   std::pair{"baudRate", &recipe.baudRate}})
        if (!textOf(name, *to))
            return refuse(error, std::string("member \"") + name + "\" is not a text");
    for (const auto &[name, to] :
         {std::pair{"online", &recipe.online}, std::pair{"flash", &recipe.flash}, std::pair{"erase", &recipe.erase}})
        if (!flag(name, *to))
            return refuse(error, std::string("member \"") + name + "\" is not true or false");
    if (recipe.flash && !recipefile::isSha256Hex(recipe.flasherSha256))
        return refuse(error, "member \"flasherSha256\" is not 64 lowercase hex digits");
    // With the check above, the digest is present exactly when `flash` is true, so an unused
    // digest cannot make the fingerprints of two otherwise equal recipes differ.
    if (!recipe.flash && !recipe.flasherSha256.empty())
        return refuse(error, "member \"flasherSha256\" is given without \"flash\"");
    return recipe;
}

std::optional<Recipe> readRecipeFile(const std::string &path, std::string *error)
{
    std::string why;
    const auto bytes = readWholeFile(path, &why, maxUserFileBytes);
    if (!bytes)
        return recipefile::refuse(error, why);
    auto recipe = recipeFromText(*bytes, &why);
    // The reasons from recipeFromText speak only of the text, so the path is put in front here; a
    // failed read above passes its reason on unchanged.
    return recipe ? recipe : recipefile::refuse(error, path + ": " + why);
}
