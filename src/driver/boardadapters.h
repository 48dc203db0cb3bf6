#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// A USB device as the computer reports it: vendor and product id.
struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbId &, const UsbId &) = default;
};

// A USB serial adapter that the boards carry: a bridge chip on the board or its cable, or
// the chip's own USB serial.
struct BoardAdapter {
    UsbId id;
    std::string_view name;
};

// Every adapter a new port is connected on by itself; any other port waits for the user.
std::span<const BoardAdapter> boardAdapters();

// True when `id` is one of boardAdapters().
bool isBoardAdapter(UsbId id);
