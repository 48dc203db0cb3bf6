/*
 * Loads an item list from a path, either as plain JSON or by decrypting it first. The bytes are
 * read once; the format then decides whether JSON, decryption or one after the other is tried.
 * Both ways end in itemsOf(), so a decrypted list meets the same checks as a plain one. Each
 * failure goes through refuse(), which fills the optional error text and returns no value.
 */
#include "itemsfile.h"

#include "itemsjson.h"
#include "jsonparse.h"
#include "wholefile.h"
#include "zozfile.h"

// Named, not anonymous: the core compiles as one unit, where another file has a refuse() too.
namespace itemsfile {

std::optional<ItemList> refuse(std::string *error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

std::optional<ItemList> itemsOf(const std::string &path, const nlohmann::ordered_json &json, std::string *error)
{
    std::string why;
    auto items = itemsFromJson(json, &why);
    return items ? items : refuse(error, path + ": " + why);
}

// A non-empty `notSealed` means JSON was already tried: it leads the message, with the decryption
// failure in brackets after it, so the user learns that both readings failed.
std::optional<ItemList> sealedItems(const std::string &path, std::string_view bytes, const ZozSecret &secret,
                                    const std::string &notSealed, std::string *error)
{
    std::string why;
    const auto plain = decryptString(bytes, secret.key, secret.iv, &why);
    if (!plain)
        return refuse(error, path + ": " + (notSealed.empty() ? why : notSealed + " (" + why + ")"));
    // Decryption alone does not prove the content, so the plain text still has to parse. The
    // message leaves out the parser's reason.
    const ParsedJson parsed = parseJsonText(*plain);
    if (parsed.value.is_discarded())
        return refuse(error, path + ": the configuration file does not hold JSON");
    return itemsOf(path, parsed.value, error);
}

} // namespace itemsfile

std::optional<ItemList> readItemsFile(const std::string &path, ItemsFileFormat format, std::string *error,
                                      const ZozSecret &secret)
{
    std::string why;
    const auto bytes = readWholeFile(path, &why, maxUserFileBytes);
    if (!bytes)
        return itemsfile::refuse(error, why);
    // Decided before the JSON attempt, so a plain JSON list is not accepted where a configuration
    // file is required.
    if (format == ItemsFileFormat::zoz)
        return itemsfile::sealedItems(path, *bytes, secret, "", error);
    const ParsedJson parsed = parseJsonText(*bytes);
    // JSON, but nested past any item list: not worth trying as a configuration file.
    if (parsed.tooDeep)
        return itemsfile::refuse(error, path + ": " + parsed.error);
    // Once the bytes parse as JSON the choice is final: a JSON object, for example, is refused as
    // an item list and not tried as a configuration file.
    if (!parsed.value.is_discarded())
        return itemsfile::itemsOf(path, parsed.value, error);
    if (format == ItemsFileFormat::json)
        return itemsfile::refuse(error, path + ": " + notJsonReason(parsed));
    return itemsfile::sealedItems(path, *bytes, secret, "neither a JSON item list nor a configuration file", error);
}
