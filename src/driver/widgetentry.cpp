/*
 * Turns a table of members into one JSON object in a single pass, taking each value from the
 * table's own text or from the caller's values.
 */
#include "widgetentry.h"

namespace widgettemplate {

nlohmann::ordered_json buildEntry(Entry members, const EntryValues &v)
{
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so the table's order becomes the order in the output.
    for (const Member &m : members) {
        switch (m.fill) {
        case Fill::Text: entry[std::string(m.key)] = std::string(m.text); break;
        case Fill::Id: entry[std::string(m.key)] = v.id; break;
        // Name and icon are copied as JSON, so a null stays null, while the string_view values
        // become texts.
        case Fill::Name: entry[std::string(m.key)] = v.name; break;
        case Fill::Icon: entry[std::string(m.key)] = v.icon; break;
        case Fill::Min: entry[std::string(m.key)] = std::string(v.min); break;
        case Fill::Max: entry[std::string(m.key)] = std::string(v.max); break;
        case Fill::Unit: entry[std::string(m.key)] = std::string(v.unit); break;
        case Fill::Step: entry[std::string(m.key)] = std::string(v.step); break;
        case Fill::Vari: entry[std::string(m.key)] = std::string(v.vari); break;
        case Fill::Type: entry[std::string(m.key)] = std::string(v.type); break;
        }
    }
    return entry;
}

} // namespace widgettemplate
