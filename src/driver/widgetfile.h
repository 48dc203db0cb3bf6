#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// Widget files (".json"): plain compact JSON {"widget":…,"hash":…,"name":…,"companyname":…}
// holding an app widget description, its hash, the device name and the company name.

// The hash of a description: SHA-256 of its compact JSON text, as sent and saved.
std::string widgetHash(const nlohmann::ordered_json &widget);

// The file text; an empty name is written as "No name".
std::string widgetFileText(const nlohmann::ordered_json &widget, std::string_view hash, std::string_view name,
                           std::string_view companyname);

struct WidgetFile {
    nlohmann::ordered_json widget;
    std::string hash;        // as the file says, "" when absent
    std::string name;        // "No name" when absent
    std::string companyname; // "" when absent
};

struct WidgetFileRead {
    // The file's hash is absent or differs from the description's. Also set when the
    // description then turns out unusable: the warning comes first.
    bool hashMismatch = false;
    std::optional<WidgetFile> file;
    std::string error; // why `file` is empty
};

WidgetFileRead readWidgetFile(std::string_view text);
