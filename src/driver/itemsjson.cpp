/*
 * Converts item lists to and from JSON. Text is parsed first and then takes the same path as a
 * ready JSON value, where the list's size, each item and each member are checked in turn. The
 * first fault ends the reading and no partial list is returned. The error text is written only on
 * a refusal, so callers should look at the returned value and not at the text.
 */
#include "itemsjson.h"

#include "jsonparse.h"

namespace {

std::optional<ItemList> refuse(std::string *error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

} // namespace

std::optional<std::string> tooManyItems(std::size_t count)
{
    if (count <= maxListItems)
        return std::nullopt;
    return "the list holds " + std::to_string(count) + " items, more than the " + std::to_string(maxListItems)
            + " a list may hold";
}

nlohmann::ordered_json itemsToJson(const ItemList &items)
{
    // Starting from an explicit array and explicit objects makes an empty list come out as [] and
    // an item without members as {}; a default JSON value would be written as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ConfigItem &item : items) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto &[key, value] : item.members())
            object[key] = value;
        list.push_back(std::move(object));
    }
    return list;
}

std::optional<ItemList> itemsFromJson(const nlohmann::ordered_json &json, std::string *error)
{
    if (!json.is_array())
        return refuse(error, "the item list is not a JSON array");
    // Comes before the reserve and the loop, so an overlong list costs no item memory. Exactly
    // maxListItems items still pass.
    if (auto reason = tooManyItems(json.size()))
        return refuse(error, std::move(*reason));
    ItemList items;
    items.reserve(json.size());
    std::size_t position = 0;
    for (const nlohmann::ordered_json &object : json) {
        // Raised before use, so messages count from 1: the first array element is "item 1".
        ++position;
        const std::string where = "item " + std::to_string(position);
        if (!object.is_object())
            return refuse(error, where + " is not a JSON object");
        ConfigItem item;
        for (const auto &[key, value] : object.items()) {
            // Numbers, booleans and null are refused, not converted. Passing the key through
            // compactJson() puts it in quotes and escapes control characters in it, so the message
            // stays on one line.
            if (!value.is_string())
                return refuse(error, where + " member " + compactJson(key) + " is not a text");
            item.set(key, value.get<std::string>());
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<ItemList> itemsFromJsonText(std::string_view text, std::string *error)
{
    const ParsedJson parsed = parseJsonText(text);
    if (parsed.value.is_discarded())
        return refuse(error, "the text is not JSON (" + parsed.error + ")");
    return itemsFromJson(parsed.value, error);
}

std::string compactJson(const nlohmann::ordered_json &json)
{
    // The -1 turns off line breaks and indentation, and false leaves non-ASCII characters
    // unescaped. The library's default error handler would throw on invalid UTF-8. Since this text
    // is also hashed, changing an argument can change the hashes.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
