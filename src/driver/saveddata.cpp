/*
 * Turns the saved work into one JSON object and reads it back in two ways, strict or lenient. Both
 * ways walk the same table, which pairs a member's key with the function that type-checks its
 * value and stores it in SavedValues. The start-up restore takes the front of the table, stops at
 * the first failure and keeps what it has read. The backup check walks the whole table, then runs
 * the start-up restore on the same text, so a text passes only if both accept it.
 */
#include "saveddata.h"

#include "itemsjson.h"
#include "jsonparse.h"

#include <nlohmann/json.hpp>

#include <array>

namespace {

using Json = nlohmann::ordered_json;

// tooLong comes only from readReadableItems, so that restoreAtStart can fill listRefused;
// readItems reports its failures as wrongType.
enum class Outcome { read, wrongType, tooLong };

// Reads one member's value into its field; `why` tells what was expected when it fails.
struct MemberRule {
    // A pointer to the shared key string, not a copy: restoreAtStart recognises the item list by
    // comparing this address.
    const std::string *key;
    // On failure `why` must read on after the quoted key, as in "name" must be a text, and the
    // field in `out` stays unset.
    Outcome (*read)(const Json &value, SavedValues &out, std::string &why);
};

// The field is a template argument, so each text member gets its own plain function that fits
// MemberRule::read.
template <std::optional<std::string> SavedValues::*Field>
Outcome readText(const Json &value, SavedValues &out, std::string &why)
{
    if (!value.is_string()) {
        why = "must be a text";
        return Outcome::wrongType;
    }
    out.*Field = value.get<std::string>();
    return Outcome::read;
}

// All or nothing: one bad item fails the whole list, unlike readReadableItems.
Outcome readItems(const Json &value, SavedValues &out, std::string &why)
{
    if (!value.is_array()) {
        why = "must be an array";
        return Outcome::wrongType;
    }
    std::string itemError;
    auto items = itemsFromJson(value, &itemError);
    if (!items) {
        why = "is not a valid item list: " + itemError;
        return Outcome::wrongType;
    }
    out.data = std::move(*items);
    return Outcome::read;
}

// At start an item that cannot be read costs only itself: the others come back. A list
// longer than any that is edited is not read at all.
Outcome readReadableItems(const Json &value, SavedValues &out, std::size_t &unreadable, std::string &why)
{
    if (!value.is_array()) {
        why = "must be an array";
        return Outcome::wrongType;
    }
    // The length is checked before any item is converted, so an oversized list costs no conversion
    // work.
    if (auto reason = tooManyItems(value.size())) {
        why = std::move(*reason);
        return Outcome::tooLong;
    }
    ItemList items;
    for (const Json &element : value) {
        // Each element is wrapped in an array of its own, so a failure concerns that element
        // alone. With three elements and the second unreadable, two items come back in order,
        // `unreadable` grows by 1 and the outcome is still `read`.
        auto one = itemsFromJson(Json::array({element}));
        if (one)
            items.push_back(std::move(one->front()));
        else
            ++unreadable;
    }
    out.data = std::move(items);
    return Outcome::read;
}

Outcome readBool(const Json &value, SavedValues &out, std::string &why)
{
    if (!value.is_boolean()) {
        why = "must be true or false";
        return Outcome::wrongType;
    }
    out.onlinemode = value.get<bool>();
    return Outcome::read;
}

// The members that are read back, in the order they are restored. Start-up reads only
// the first four; a backup import reads them all.
const std::array<MemberRule, 11> restoredMembers{{
    {&savedkey::icon, readText<&SavedValues::icon>},
    {&savedkey::name, readText<&SavedValues::name>},
    {&savedkey::companyname, readText<&SavedValues::companyname>},
    {&savedkey::data, readItems},
    {&savedkey::ctype, readText<&SavedValues::ctype>},
    {&savedkey::macaddress, readText<&SavedValues::macaddress>},
    {&savedkey::deviceid, readText<&SavedValues::deviceid>},
    {&savedkey::devicekey, readText<&SavedValues::devicekey>},
    {&savedkey::onlinemode, readBool},
    {&savedkey::selectedBaudRate, readText<&SavedValues::selectedBaudRate>},
    {&savedkey::hash, readText<&SavedValues::hash>},
}};
// Counts from the front of restoredMembers: icon, name, companyname, data. Reordering the table or
// inserting among these changes what start-up restores.
constexpr std::size_t startupMemberCount = 4;

// Parses without letting an exception out; `error` gets the parser's reason.
std::optional<Json> parseJson(std::string_view text, std::string &error)
{
    // A failed parse shows as a discarded value, which becomes an empty optional here.
    ParsedJson parsed = parseJsonText(text);
    if (parsed.value.is_discarded()) {
        error = std::move(parsed.error);
        return std::nullopt;
    }
    return std::move(parsed.value);
}

} // namespace

std::string savedDataJson(const SavedRecord &work)
{
    // ordered_json keeps insertion order, so the order of these assignments is the member order in
    // the text.
    Json record = Json::object();
    record[savedkey::data] = itemsToJson(work.data);
    record[savedkey::name] = work.name;
    record[savedkey::icon] = work.icon;
    record[savedkey::companyname] = work.companyname;
    record[savedkey::ctype] = work.ctype;
    record[savedkey::macaddress] = work.macaddress;
    record[savedkey::deviceid] = work.deviceid;
    record[savedkey::devicekey] = work.devicekey;
    record[savedkey::onlinemode] = work.onlinemode;
    record[savedkey::selectedBaudRate] = work.selectedBaudRate;
    record[savedkey::hash] = work.hash;
    return compactJson(record);
}

StartupRestore restoreAtStart(std::string_view storedText)
{
    StartupRestore result;
    std::string reason;
    const auto record = parseJson(storedText, reason);
    if (!record || !record->is_object()) {
        result.stoppedAt = record ? "the record is not a JSON object" : "the record is not JSON (" + reason + ")";
        return result;
    }
    for (std::size_t i = 0; i < startupMemberCount; ++i) {
        const MemberRule &rule = restoredMembers[i];
        const auto it = record->find(*rule.key);
        if (it == record->end()) {
            result.stoppedAt = "\"" + *rule.key + "\" is missing";
            return result;
        }
        std::string why;
        // The list is the one member read differently here: its table rule, readItems, would lose
        // every item over a single bad one.
        const Outcome outcome = rule.key == &savedkey::data
                ? readReadableItems(*it, result.values, result.unreadableItems, why)
                : rule.read(*it, result.values, why);
        if (outcome != Outcome::read) {
            if (outcome == Outcome::tooLong) {
                // Copied before `why` gets its prefix, so listRefused holds the bare reason and
                // stoppedAt the full sentence.
                result.listRefused = why;
                why = "is not read: " + why;
            }
            result.stoppedAt = "\"" + *rule.key + "\" " + why;
            return result;
        }
    }
    result.complete = true;
    return result;
}

BackupCheck checkBackup(std::string_view fileText)
{
    BackupCheck check;
    std::string reason;
    const auto record = parseJson(fileText, reason);
    if (!record) {
        check.error = "the file is not JSON (" + reason + ")";
        return check;
    }
    if (!record->is_object()) {
        check.error = std::string("the file holds a JSON ") + record->type_name() + ", not an object";
        return check;
    }
    SavedValues values;
    for (const MemberRule &rule : restoredMembers) {
        const auto it = record->find(*rule.key);
        // Null passes here for any member, but restoreAtStart still refuses it for its four: a
        // null "ctype" is left without a value, a null "name" fails the check below.
        if (it == record->end() || it->is_null())
            continue;
        if (rule.read(*it, values, reason) != Outcome::read) {
            check.error = "\"" + *rule.key + "\" " + reason;
            return check;
        }
    }
    // What the next start would bring back of it: all of it, or the file is refused.
    const StartupRestore atStart = restoreAtStart(fileText);
    if (!atStart.complete) {
        check.error = "the saved work could not be restored from it: " + atStart.stoppedAt;
        return check;
    }
    // Set only after both passes succeed, so a result with an error never carries values.
    check.values = std::move(values);
    return check;
}
