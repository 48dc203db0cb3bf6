#pragma once
#include "hex.h"

#include <cstddef>

// The positions and special numbers of an item's bytes. The device firmware reads the
// same positions, so their meaning never changes.

// Kind codes (byte 0).
namespace kind {
inline constexpr int dht = 0;
inline constexpr int contact = 1;
inline constexpr int relay = 2;
inline constexpr int rgb = 3;
inline constexpr int dimmer = 4;
inline constexpr int remote = 5;
inline constexpr int latching = 6;
inline constexpr int irHub = 7;
inline constexpr int wifiLed = 9;
inline constexpr int pairingButton = 10;
inline constexpr int analogSensor = 11;
inline constexpr int stopInput = 12;
inline constexpr int fan = 13;
inline constexpr int threeInput = 14;
inline constexpr int serialSensor = 16;
inline constexpr int ds18b20 = 17;
inline constexpr int serialSettings = 19;
inline constexpr int alarmHub = 20;
inline constexpr int inverter = 21;
inline constexpr int digitalPcf = 22;
inline constexpr int powerMeter = 23;
inline constexpr int acDimmer = 24;
inline constexpr int lps = 25;
}

// Byte positions.
namespace pos {
inline constexpr std::size_t kind = 0;
inline constexpr std::size_t mainPin = 2;   // the one pin the clash check compares
}

// Special numbers.
inline constexpr int noPin = 200;            // any pin position: "none"
inline constexpr int serialOutput = 210;     // byte 2 of relays and dimmers: "Serial"
inline constexpr int fanNoAnalogPin = 55;    // byte 5 of a fan: "none"
inline constexpr int remoteRf = 42;          // byte 3 of a remote: "rf"; anything else "ir"
inline constexpr int remoteIr = 0;           // what choosing "ir" writes
inline constexpr int dht11 = 11;             // byte 4 of a DHT: its model
inline constexpr int dht21 = 21;
inline constexpr int dht22 = 22;
inline constexpr int ntcResistorStep = 500;  // byte 3 of an NTC analog sensor, in ohms

// Analog sensor modes (byte 4 of kind 11).
namespace analogmode {
inline constexpr int voltage = 0;
inline constexpr int percentage = 1;
inline constexpr int ntc = 2;
}

// Active level or pull: 0 "Active_HIGH", 1 "Active_LOW". Local input type: 0 "Push", 1 "Switch".
inline constexpr int activeHigh = 0;
inline constexpr int activeLow = 1;
inline constexpr int inputPush = 0;
inline constexpr int inputSwitch = 1;

// The value at `position`, or `fallback` when the record is shorter.
inline int byteAt(const ItemBytes &bytes, std::size_t position, int fallback = 0)
{
    return position < bytes.size() ? bytes[position] : fallback;
}
