#include "pinrules.h"

#include "bytelayout.h"
#include "cachehalper.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>

namespace {

using D = PinDrive;
using I = IdleLevel;

// Every chip-pin position of every kind, grouped by kind in byte order. A kind's pull byte
// (byte 1, or byte 4 of the three-input kind) says whether its inputs idle high or low.
constexpr std::array positionTable{
    ChipPinPosition{kind::dht, 2, "data pin", D::Both, I::High},
    ChipPinPosition{kind::contact, 2, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::relay, 2, "output", D::Output, I::Unknown, 1, serialOutput},
    ChipPinPosition{kind::relay, 3, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::relay, 5, "LED", D::Output},
    ChipPinPosition{kind::rgb, 2, "output", D::Output, I::Unknown, 1, serialOutput},
    ChipPinPosition{kind::rgb, 3, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::rgb, 5, "LED", D::Output},
    ChipPinPosition{kind::dimmer, 2, "output", D::Output, I::Unknown, 1, serialOutput},
    ChipPinPosition{kind::dimmer, 3, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::dimmer, 5, "LED", D::Output},
    // An IR or RF receiver's idle level depends on the module: not judged at start-up.
    ChipPinPosition{kind::remote, 2, "receiver", D::Input},
    ChipPinPosition{kind::latching, 1, "out 1", D::Output},
    ChipPinPosition{kind::latching, 2, "out 2", D::Output},
    ChipPinPosition{kind::latching, 4, "in 1", D::Input},
    ChipPinPosition{kind::latching, 5, "in 2", D::Input},
    ChipPinPosition{kind::latching, 6, "stop input", D::Input},
    ChipPinPosition{kind::irHub, 2, "IR transmitter", D::Output},
    ChipPinPosition{kind::irHub, 3, "IR receiver", D::Input},
    ChipPinPosition{kind::wifiLed, 2, "LED", D::Output},
    ChipPinPosition{kind::pairingButton, 2, "button", D::Input, I::ByPull},
    ChipPinPosition{kind::analogSensor, 2, "analog input", D::Analog},
    ChipPinPosition{kind::stopInput, 2, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::stopInput, 3, "stop 1", D::Input, I::ByPull},
    ChipPinPosition{kind::stopInput, 4, "stop 2", D::Input, I::ByPull},
    ChipPinPosition{kind::fan, 1, "out 1", D::Output},
    ChipPinPosition{kind::fan, 2, "out 2", D::Output},
    ChipPinPosition{kind::fan, 3, "out 3", D::Output},
    ChipPinPosition{kind::fan, 5, "analog control", D::Analog, I::Unknown, 1, fanNoAnalogPin},
    ChipPinPosition{kind::threeInput, 1, "in 1", D::Input, I::ByPull, 4},
    ChipPinPosition{kind::threeInput, 2, "in 2", D::Input, I::ByPull, 4},
    ChipPinPosition{kind::threeInput, 3, "in 3", D::Input, I::ByPull, 4},
    ChipPinPosition{kind::ds18b20, 2, "bus pin", D::Both, I::High},
    ChipPinPosition{kind::serialSettings, 4, "RX", D::SerialRx, I::High},
    ChipPinPosition{kind::serialSettings, 5, "TX", D::SerialTx},
    ChipPinPosition{kind::serialSettings, 6, "RS485 pin", D::Output},
    ChipPinPosition{kind::inverter, 4, "RX", D::SerialRx, I::High},
    ChipPinPosition{kind::inverter, 5, "TX", D::SerialTx},
    // On the port-expander output only the LED is a chip pin.
    ChipPinPosition{kind::digitalPcf, 5, "LED", D::Output},
    ChipPinPosition{kind::acDimmer, 2, "output", D::Output},
    ChipPinPosition{kind::acDimmer, 3, "input", D::Input, I::ByPull},
    ChipPinPosition{kind::acDimmer, 5, "LED", D::Output},
};

using H = PinHazard;

// What the datasheets say about each chip's pins. Strapping pins are listed only where a
// wrong level at start-up stops the normal boot (download mode, wrong flash voltage, SDIO
// boot); pins that only change the boot log or timing are left out.
constexpr std::array riskTable{
    // ESP8266: flash on 6 to 11, UART0 on 1 and 3, A0 (17) reads only; 0 and 2 high and
    // 15 low select the flash boot.
    PinRisk{chips::esp8266, 0, H::Strapping, "boot pin", true},
    PinRisk{chips::esp8266, 1, H::Console, "serial console TX", false, D::SerialTx},
    PinRisk{chips::esp8266, 2, H::Strapping, "boot pin", true},
    PinRisk{chips::esp8266, 3, H::Console, "serial console RX", false, D::SerialRx},
    PinRisk{chips::esp8266, 6, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 7, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 8, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 9, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 10, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 11, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp8266, 15, H::Strapping, "boot pin", false},
    PinRisk{chips::esp8266, 17, H::InputOnly, "analog input A0"},
    // ESP32: 0 low enters download mode, 12 high sets 1.8 V flash; 34 to 39 have no output.
    PinRisk{chips::esp32, 0, H::Strapping, "boot pin", true},
    PinRisk{chips::esp32, 1, H::Console, "serial console TX", false, D::SerialTx},
    PinRisk{chips::esp32, 3, H::Console, "serial console RX", false, D::SerialRx},
    PinRisk{chips::esp32, 6, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 7, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 8, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 9, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 10, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 11, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32, 12, H::Strapping, "flash voltage pin", false},
    PinRisk{chips::esp32, 34, H::InputOnly, "input only"},
    PinRisk{chips::esp32, 35, H::InputOnly, "input only"},
    PinRisk{chips::esp32, 36, H::InputOnly, "input only"},
    PinRisk{chips::esp32, 37, H::InputOnly, "input only"},
    PinRisk{chips::esp32, 38, H::InputOnly, "input only"},
    PinRisk{chips::esp32, 39, H::InputOnly, "input only"},
    // ESP32-C3: flash on 11 to 17, USB on 18 and 19, UART0 on 20 and 21; 9 low enters
    // download mode.
    PinRisk{chips::esp32c3, 9, H::Strapping, "boot pin", true},
    PinRisk{chips::esp32c3, 11, H::Flash, "SPI flash supply pin"},
    PinRisk{chips::esp32c3, 12, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 13, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 14, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 15, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 16, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 17, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32c3, 18, H::Usb, "USB D-"},
    PinRisk{chips::esp32c3, 19, H::Usb, "USB D+"},
    PinRisk{chips::esp32c3, 20, H::Console, "serial console RX", false, D::SerialRx},
    PinRisk{chips::esp32c3, 21, H::Console, "serial console TX", false, D::SerialTx},
    // ESP32-S3: 0 low enters download mode, 45 high sets 1.8 V flash; flash on 26 to 32 and,
    // on modules with octal flash or PSRAM, 33 to 37; USB on 19 and 20, UART0 on 43 and 44.
    PinRisk{chips::esp32s3, 0, H::Strapping, "boot pin", true},
    PinRisk{chips::esp32s3, 19, H::Usb, "USB D-"},
    PinRisk{chips::esp32s3, 20, H::Usb, "USB D+"},
    PinRisk{chips::esp32s3, 26, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 27, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 28, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 29, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 30, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 31, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 32, H::Flash, "SPI flash pin"},
    PinRisk{chips::esp32s3, 33, H::Flash, "octal flash/PSRAM pin on modules that have them"},
    PinRisk{chips::esp32s3, 34, H::Flash, "octal flash/PSRAM pin on modules that have them"},
    PinRisk{chips::esp32s3, 35, H::Flash, "octal flash/PSRAM pin on modules that have them"},
    PinRisk{chips::esp32s3, 36, H::Flash, "octal flash/PSRAM pin on modules that have them"},
    PinRisk{chips::esp32s3, 37, H::Flash, "octal flash/PSRAM pin on modules that have them"},
    PinRisk{chips::esp32s3, 43, H::Console, "serial console TX", false, D::SerialTx},
    PinRisk{chips::esp32s3, 44, H::Console, "serial console RX", false, D::SerialRx},
    PinRisk{chips::esp32s3, 45, H::Strapping, "flash voltage pin", false},
};

bool drives(PinDrive drive)
{
    return drive == D::Output || drive == D::Both || drive == D::SerialTx;
}

// Whether the use really meets the hazard: a serial line on the console's own direction,
// a reading on an input-only pin, or a start-up level that fits the pin are fine.
bool bites(const PinRisk &risk, PinDrive drive, std::optional<bool> idleHigh)
{
    switch (risk.hazard) {
    case H::InputOnly:
        return drives(drive);
    case H::Flash:
    case H::Usb:
        return true;
    case H::Console:
        return drive != risk.consoleUse;
    case H::Strapping:
        return idleHigh && *idleHigh != risk.bootNeedsHigh;
    }
    return false;
}

} // namespace

std::span<const ChipPinPosition> chipPinPositions(int kindCode)
{
    const auto first = std::find_if(positionTable.begin(), positionTable.end(),
                                     [&](const ChipPinPosition &p) { return p.kind == kindCode; });
    const auto last = std::find_if(first, positionTable.end(),
                                   [&](const ChipPinPosition &p) { return p.kind != kindCode; });
    return {first, last};
}

const ChipPinPosition *chipPinPosition(int kindCode, std::size_t position)
{
    for (const ChipPinPosition &p : chipPinPositions(kindCode)) {
        if (p.position == position)
            return &p;
    }
    return nullptr;
}

bool holdsChipPin(const ChipPinPosition &where, int value)
{
    return value != noPin && value != where.notAPin;
}

namespace {

// The table by chip and pin, built once: the analysis asks for every pin of every item.
constexpr int highestPin = 63;
using ChipRisks = std::array<const PinRisk *, highestPin + 1>;

const ChipRisks *risksOf(std::string_view chip)
{
    static const auto byChip = [] {
        std::array<std::pair<std::string_view, ChipRisks>, 4> table{};
        const std::string_view names[] = {chips::esp8266, chips::esp32, chips::esp32c3, chips::esp32s3};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i].first = names[i];
            for (const PinRisk &risk : riskTable) {
                if (risk.chip == names[i])
                    table[i].second[static_cast<std::size_t>(risk.pin)] = &risk;
            }
        }
        return table;
    }();
    for (const auto &[name, risks] : byChip) {
        if (name == chip)
            return &risks;
    }
    return nullptr;
}

} // namespace

const PinRisk *pinRisk(std::string_view chip, int pin, PinDrive drive, std::optional<bool> idleHigh)
{
    const ChipRisks *risks = risksOf(chip);
    if (!risks || pin < 0 || pin > highestPin)
        return nullptr;
    const PinRisk *risk = (*risks)[static_cast<std::size_t>(pin)];
    return risk && bites(*risk, drive, idleHigh) ? risk : nullptr;
}

std::string_view hazardMark(PinHazard hazard)
{
    switch (hazard) {
    case H::InputOnly:
        return "input only";
    case H::Flash:
        return "flash";
    case H::Usb:
        return "USB";
    case H::Console:
        return "serial console";
    case H::Strapping:
        return "boot pin";
    }
    return {};
}

namespace {

using PinSet = std::bitset<highestPin + 1>;

// The pins each chip has: those its lists offer and those its risk rows name.
const PinSet *pinsOf(std::string_view chip)
{
    static const auto byChip = [] {
        std::array<std::pair<std::string_view, PinSet>, 4> table{};
        const std::string_view names[] = {chips::esp8266, chips::esp32, chips::esp32c3, chips::esp32s3};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i].first = names[i];
            for (const std::string_view selector : {pinlist::output, pinlist::analog}) {
                for (const std::string &entry : gettype(selector, names[i])) {
                    int pin = -1;
                    std::from_chars(entry.data(), entry.data() + entry.size(), pin);
                    if (pin >= 0 && pin <= highestPin)
                        table[i].second.set(static_cast<std::size_t>(pin));
                }
            }
            for (const PinRisk &risk : riskTable) {
                if (risk.chip == names[i])
                    table[i].second.set(static_cast<std::size_t>(risk.pin));
            }
        }
        return table;
    }();
    for (const auto &[name, pins] : byChip) {
        if (name == chip)
            return &pins;
    }
    return nullptr;
}

} // namespace

bool chipHasPin(std::string_view chip, int pin)
{
    const PinSet *pins = pinsOf(chip);
    if (!pins)
        return true;
    return pin >= 0 && pin <= highestPin && pins->test(static_cast<std::size_t>(pin));
}

std::string absentPinMark(std::string_view chip)
{
    return "not on " + std::string(chip);
}
