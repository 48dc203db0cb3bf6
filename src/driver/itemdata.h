#pragma once
#include "configitem.h"
#include "hex.h"

#include <cstddef>
#include <optional>

// Positions the generation pass reads beyond the kind code.
namespace readpos {
inline constexpr std::size_t busSensorCount = 1;  // DS18b20: sensors on the bus
inline constexpr std::size_t analogMode = 4;      // analog sensor (and inverter in a widget file)
inline constexpr std::size_t gprsOption = 1;      // alarm hub
}

// An item's "data" decoded; no value when the member is missing or not hex text.
std::optional<ItemBytes> itemBytes(const ConfigItem &item);

// How many values an item of `kindCode` must hold for the generation pass to read it:
// byte 0 always, and for some kinds a later position (the DS18b20 count, the analog
// mode, the alarm hub's GPRS option, the inverter's mode in the widget file).
std::size_t generationReadLength(int kindCode, bool fileVariant);
