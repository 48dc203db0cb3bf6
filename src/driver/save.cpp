#include "save.h"

#include "itemsjson.h"
#include "jsonparse.h"

#include <nlohmann/json.hpp>

RegistryUpdate updateDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                    std::string_view mac)
{
    using Json = nlohmann::ordered_json;
    RegistryUpdate update;
    Json list = Json::array();
    if (!oldText.empty()) {
        Json old = std::move(parseJsonText(oldText).value);
        if (!old.is_discarded() && old.is_array())
            list = std::move(old);
        else
            update.oldTextUnreadable = true;
    }

    Json *found = nullptr;
    for (Json &entry : list) {
        if (!entry.is_object())
            return {std::nullopt, update.oldTextUnreadable};
        const auto it = entry.find("id");
        if (!found && it != entry.end() && it->is_string() && it->get_ref<const std::string &>() == id)
            found = &entry;
    }
    if (found) {
        (*found)["hash"] = std::string(hash);
    } else {
        Json entry = Json::object();
        entry["id"] = std::string(id);
        entry["hash"] = std::string(hash);
        entry["mac"] = std::string(mac);
        list.push_back(std::move(entry));
    }
    update.text = compactJson(list);
    return update;
}
