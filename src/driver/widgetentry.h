#pragma once
// Fills an entry template of the app widget description with one entry's values.
#include "widgettemplates.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace widgettemplate {

// The values one entry is filled with; "name" and "Icon" may be null when an item lacks them.
struct EntryValues {
    using json = nlohmann::ordered_json;

    EntryValues() = default;
    explicit EntryValues(std::string entryId, json entryName = nullptr, json entryIcon = nullptr)
        : id(std::move(entryId)), name(std::move(entryName)), icon(std::move(entryIcon)) {}

    std::string id;
    json name = nullptr;
    json icon = nullptr;
    std::string_view min, max, unit, step, vari, type;
};

// The entry with the template's members in order, each filled from `values`.
nlohmann::ordered_json buildEntry(Entry members, const EntryValues &values);

} // namespace widgettemplate
