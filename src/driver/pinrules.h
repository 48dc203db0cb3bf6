#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pin rules beside the byte layout: which positions of which kind hold a chip pin and
// what the item does with it, and which pins of which chip are risky and why. Fixed bytes,
// expander pins and the special numbers (200, 210, 55) are not chip pins.

// What an item does with a chip pin.
enum class PinDrive {
    Output,   // drives it (relays, LEDs, transmitters)
    Input,    // only reads it
    Both,     // a one-wire data line: driven and read
    Analog,   // an analog reading
    SerialRx, // receives serial data
    SerialTx, // sends serial data
};

// The level the pin sits at while the chip starts, before the firmware touches it.
enum class IdleLevel {
    Unknown,
    High,   // pulled up, or held high by the peer (a serial TX line, a one-wire bus)
    ByPull, // set by the item's pull byte: "Active_LOW" pulls up, "Active_HIGH" pulls down
};

struct ChipPinPosition {
    int kind;
    std::size_t position;
    std::string_view role;  // how the reason names it: "output", "LED", "RX", ...
    PinDrive drive;
    IdleLevel idle = IdleLevel::Unknown;
    std::size_t pullPosition = 1; // for IdleLevel::ByPull
    int notAPin = -1;             // a further value meaning "no pin" here (210 "Serial", 55)
};

// The chip-pin positions of `kindCode`, in byte order; empty for kinds without any.
std::span<const ChipPinPosition> chipPinPositions(int kindCode);
// The entry for one position, or nothing when it holds no chip pin.
const ChipPinPosition *chipPinPosition(int kindCode, std::size_t position);
// Whether the value at such a position is a pin: 200 and the position's own "no pin" are not.
bool holdsChipPin(const ChipPinPosition &where, int value);

// Why a pin of a chip is risky.
enum class PinHazard {
    InputOnly, // cannot drive anything
    Flash,     // wired to the chip's flash memory
    Usb,       // the chip's USB lines
    Console,   // the serial console the device is configured and flashed through
    Strapping, // read at start-up: the wrong level stops the board from booting
};

struct PinRisk {
    std::string_view chip;
    int pin;
    PinHazard hazard;
    std::string_view what;       // "SPI flash pin", "USB D-", "serial console TX", ...
    bool bootNeedsHigh = false;  // Strapping: the level the pin must have at start-up
    PinDrive consoleUse = PinDrive::Output; // Console: the serial use that is its own (RX/TX)
};

// The risk of `pin` on `chip` for a use of the given drive and start-up level, or nothing
// when the use is safe there. `idleHigh` is the level the use holds the pin at while the
// chip starts (nothing when unknown).
const PinRisk *pinRisk(std::string_view chip, int pin, PinDrive drive, std::optional<bool> idleHigh);

// The short mark the pin editor adds to a risky option: "input only", "flash", ...
std::string_view hazardMark(PinHazard hazard);

// Whether `chip` has GPIO `pin` at all: one of its pin lists holds it, or a risk row above
// names it (the flash and boot pins the lists leave out). An unsupported chip is not judged.
bool chipHasPin(std::string_view chip, int pin);

// The mark of a pin the chip lacks, where the pin editor shows it: "not on ESP8266".
std::string absentPinMark(std::string_view chip);
