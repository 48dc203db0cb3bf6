/*
 * Keeps an item's members as key and text pairs in a sequence, searched from the front. Reading
 * and changing both match on the exact key, and set() replaces before it appends, so it never adds
 * a second member with the same key.
 */
#include "configitem.h"

#include <algorithm>

const std::string *ConfigItem::find(const std::string &key) const
{
    auto it = std::find_if(m_members.begin(), m_members.end(),
                           [&](const Member &m) { return m.first == key; });
    // Points at the stored text itself, so it must not be used after that member is erased.
    return it == m_members.end() ? nullptr : &it->second;
}

std::optional<std::string> ConfigItem::get(const std::string &key) const
{
    if (const std::string *v = find(key))
        return *v;
    return std::nullopt;
}

std::string ConfigItem::value(const std::string &key, const std::string &fallback) const
{
    // The fallback covers only a missing key; a member holding an empty text returns that empty
    // text.
    const std::string *v = find(key);
    return v ? *v : fallback;
}

void ConfigItem::set(const std::string &key, std::string value)
{
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

bool ConfigItem::erase(const std::string &key)
{
    auto it = std::find_if(m_members.begin(), m_members.end(),
                           [&](const Member &m) { return m.first == key; });
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    return true;
}
