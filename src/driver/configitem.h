#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One entry of the item list: text keys to text values, kept in the order they were
// first set ("data", "name", "Icon", "Min", "Max", "Unit", "step", "vari", "idc").
// The order is part of the file and hash formats, so this is not a sorted map.
class ConfigItem {
public:
    using Member = std::pair<std::string, std::string>;

    ConfigItem() = default;
    ConfigItem(std::initializer_list<Member> members) : m_members(members) {}

    const std::string *find(const std::string &key) const;
    std::optional<std::string> get(const std::string &key) const;
    std::string value(const std::string &key, const std::string &fallback = {}) const;
    bool contains(const std::string &key) const { return find(key) != nullptr; }

    // Replaces the value in place, or appends the key at the end when it is new.
    void set(const std::string &key, std::string value);
    bool erase(const std::string &key);

    const std::vector<Member> &members() const { return m_members; }
    bool operator==(const ConfigItem &) const = default;

private:
    std::vector<Member> m_members;
};

using ItemList = std::vector<ConfigItem>;
