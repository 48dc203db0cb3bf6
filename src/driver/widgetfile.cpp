/*
 * Writes and reads the JSON text that stores a widget description beside its hash. Both directions
 * hash the description through the same function, and reading hashes the parsed value, so spacing
 * in a file does not affect the comparison. Reading goes from parsing through the text members to
 * the hash comparison and the object check; a failure on the way returns at once with an error and
 * no file.
 */
#include "widgetfile.h"

#include "digest.h"
#include "filenames.h"
#include "itemsjson.h"
#include "jsonparse.h"

namespace {

using Json = nlohmann::ordered_json;

namespace key {
constexpr const char *widget = "widget";
constexpr const char *hash = "hash";
constexpr const char *name = "name";
constexpr const char *companyname = "companyname";
}

// A member that is absent gives the fallback; one that is present must be a text.
std::optional<std::string> textMember(const Json &object, const char *member, std::string fallback, std::string &error)
{
    const auto it = object.find(member);
    if (it == object.end())
        return fallback;
    // JSON null counts as present, so a "name" of null is an error and does not get the fallback.
    if (!it->is_string()) {
        error = std::string("member \"") + member + "\" is not a text";
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

std::string widgetHash(const Json &widget)
{
    return generateHash(compactJson(widget));
}

std::string widgetFileText(const Json &widget, std::string_view hash, std::string_view name,
                           std::string_view companyname)
{
    Json file = Json::object();
    file[key::widget] = widget;
    file[key::hash] = std::string(hash);
    file[key::name] = nameOrNoName(name);
    file[key::companyname] = std::string(companyname);
    return compactJson(file);
}

WidgetFileRead readWidgetFile(std::string_view text)
{
    WidgetFileRead read;
    const ParsedJson parsed = parseJsonText(text);
    const Json &json = parsed.value;
    // Tested before is_object, which is also false for a failed parse and would hide the more
    // exact message.
    if (json.is_discarded()) {
        read.error = parsed.tooDeep ? "the file nests deeper than " + std::to_string(maxJsonNesting) + " levels"
                                    : "the file is not valid JSON";
        return read;
    }
    if (!json.is_object()) {
        read.error = "the file does not hold a JSON object";
        return read;
    }
    const auto hash = textMember(json, key::hash, "", read.error);
    if (!hash)
        return read;
    const auto name = textMember(json, key::name, std::string(noName), read.error);
    if (!name)
        return read;
    const auto companyname = textMember(json, key::companyname, "", read.error);
    if (!companyname)
        return read;

    // An absent description reads as JSON null, whose hash never matches a real one.
    const auto widgetIt = json.find(key::widget);
    const Json widget = widgetIt == json.end() ? Json() : *widgetIt;
    // A mismatch does not stop the read: an object description is still returned in `file`, with
    // the flag set beside it.
    read.hashMismatch = widgetHash(widget) != *hash;
    if (!widget.is_object()) {
        read.error = widgetIt == json.end() ? "member \"widget\" is missing" : "member \"widget\" is not an object";
        return read;
    }
    read.file = WidgetFile{widget, *hash, *name, *companyname};
    return read;
}
