#include "boardadapters.h"

#include <algorithm>
#include <array>

namespace {

// The bridges found on ESP8266 and ESP32 boards and their programming cables, and the USB
// serial built into the newer ESP32 chips. A phone, modem or GPS receiver on a serial port
// is none of these, so plugging one in never has the program write to it.
constexpr std::array adapters{
    BoardAdapter{{0x10c4, 0xea60}, "Silicon Labs CP2102/CP2104 (CP210x)"},
    BoardAdapter{{0x10c4, 0xea70}, "Silicon Labs CP2105 (CP210x)"},
    BoardAdapter{{0x1a86, 0x7523}, "WCH CH340"},
    BoardAdapter{{0x1a86, 0x5523}, "WCH CH341"},
    BoardAdapter{{0x1a86, 0x55d4}, "WCH CH9102"},
    BoardAdapter{{0x1a86, 0x55d3}, "WCH CH343"},
    BoardAdapter{{0x0403, 0x6001}, "FTDI FT232R"},
    BoardAdapter{{0x0403, 0x6015}, "FTDI FT231X/FT230X"},
    BoardAdapter{{0x0403, 0x6010}, "FTDI FT2232"},
    BoardAdapter{{0x0403, 0x6014}, "FTDI FT232H"},
    BoardAdapter{{0x067b, 0x2303}, "Prolific PL2303"},
    BoardAdapter{{0x303a, 0x1001}, "Espressif USB-Serial/JTAG (ESP32-S3, ESP32-C3 and later)"},
    BoardAdapter{{0x303a, 0x0002}, "Espressif ESP32-S2 USB serial (download mode)"},
    BoardAdapter{{0x303a, 0x1002}, "Espressif ESP USB Bridge"},
};

} // namespace

std::span<const BoardAdapter> boardAdapters()
{
    return adapters;
}

bool isBoardAdapter(UsbId id)
{
    return std::any_of(adapters.begin(), adapters.end(), [id](const BoardAdapter &adapter) { return adapter.id == id; });
}
