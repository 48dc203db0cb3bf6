#pragma once
#include "configitem.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Online: the description the upload registers. File: the one saved in widget files,
// which describes an inverter as one analog value, leaves out the power meter, offers
// "Toggle Switch" and adds "3" to the switch capability.
enum class WidgetVariant { Online, File };

// What one generation pass over the item list produces.
struct Generation {
    std::vector<std::string> deviceConfig;  // each included item's "data", as stored
    nlohmann::ordered_json fullwidget;      // the app widget description
    // Set when an item cannot be described (unreadable "data", a member that must be a
    // text is missing); then the other two are empty and no item has been changed.
    std::optional<std::string> error;
};

// One pass over `items` in list order. Writes "idc" (the id of the item's entry) into
// the items that get one, only when the whole pass succeeds. An empty `deviceName`
// names the device after its type.
Generation createwidget(ItemList &items, const std::string &deviceName, const std::string &deviceIcon);
Generation createwidgetx(ItemList &items, const std::string &deviceName, const std::string &deviceIcon);
Generation generateWidget(ItemList &items, const std::string &deviceName,
                          const std::string &deviceIcon, WidgetVariant variant);

// Whether the device receives items of this kind (the three-input kind, "LPS" and unknown
// codes are left out).
bool inDeviceConfig(int kindCode);
