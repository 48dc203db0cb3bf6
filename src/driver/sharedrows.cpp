/*
 * Turns shared registry records into text and back, and builds the text for exports and searches.
 * outboxText and readOutbox are a pair: what the first writes, the second takes apart again, so a
 * change to a member name or to the array form belongs in both. The CSV and pattern functions keep
 * no state, and each builds its string from its arguments alone.
 */
#include "sharedrows.h"

#include "itemsjson.h"
#include "jsonparse.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace {

using Json = nlohmann::ordered_json;

std::string textMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string outboxText(const std::vector<SharedRecord> &records)
{
    // Starts as an array because a default Json is null: an empty list must still give an array,
    // the one form readOutbox accepts.
    Json list = Json::array();
    for (const SharedRecord &record : records) {
        Json object = Json::object();
        if (record.pass) {
            object["pass"] = passJson(*record.pass);
            list.push_back(std::move(object));
            continue;
        }
        object["id"] = record.id;
        object["mac"] = record.mac;
        object["hash"] = record.hash;
        object["uploaded"] = record.uploaded;
        object["station"] = record.station;
        object["config"] = record.config;
        object["widget"] = record.widget;
        list.push_back(std::move(object));
    }
    return compactJson(list);
}

std::optional<std::vector<SharedRecord>> readOutbox(std::string_view text)
{
    const ParsedJson parsed = parseJsonText(text);
    // No value means the text is unusable as a whole; an empty array is readable and gives an
    // empty vector.
    if (parsed.value.is_discarded() || !parsed.value.is_array())
        return std::nullopt;
    std::vector<SharedRecord> records;
    for (const Json &element : parsed.value) {
        // "pass" decides first: an element that has it is never read as a device, even when its
        // pass is unreadable and it also has an "id".
        if (element.is_object() && element.contains("pass")) {
            if (auto pass = passFromJson(element["pass"])) {
                SharedRecord record;
                record.pass = std::move(*pass);
                records.push_back(std::move(record));
            }
            continue;
        }
        if (!element.is_object() || !element.contains("id") || !element["id"].is_string())
            continue;
        // The values go in by position and are all strings, so this order must follow
        // SharedRecord's members; a swap would still compile.
        records.push_back({textMember(element, "id"), textMember(element, "mac"), textMember(element, "hash"),
                           textMember(element, "uploaded"), textMember(element, "station"),
                           textMember(element, "config"), textMember(element, "widget")});
    }
    return records;
}

std::string sharedCsvHeader()
{
    return "id,mac,hash,uploaded,station\r\n";
}

std::string sharedCsvLine(const RegistryEntry &entry, std::string_view station)
{
    std::string out;
    appendRegistryCsvFields(out, entry);
    out += ',';
    appendCsvField(out, station);
    out += "\r\n";
    return out;
}

std::string containsPattern(std::string_view search)
{
    std::string pattern = "%";
    for (const char c : search) {
        // The pattern's own signs get a backslash: "5%_a" becomes "%5\%\_a%". An empty search
        // gives "%%", which matches every text.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

std::string keyTextPattern(std::string_view search)
{
    static const char digits[] = "0123456789abcdef";
    const auto hexOf = [](unsigned char c) { return std::string{digits[c >> 4], digits[c & 15]}; };
    // The key's text is "ID-MAC-…": the match starts on a whole byte after the first "-" and
    // before the next one, so that it lies in the MAC and not in the id.
    std::string pattern = "^((?!2d)..)*2d((?!2d)..)*";
    for (const char c : search) {
        // tolower and toupper are undefined for negative values, which a plain char above 0x7f can
        // be, hence the unsigned byte.
        const auto byte = static_cast<unsigned char>(c);
        const auto lower = static_cast<unsigned char>(std::tolower(byte));
        const auto upper = static_cast<unsigned char>(std::toupper(byte));
        // A letter matches in both cases, other bytes as they are: "6d" adds "36(64|44)".
        pattern += lower == upper ? hexOf(byte) : "(" + hexOf(lower) + "|" + hexOf(upper) + ")";
    }
    return pattern;
}
