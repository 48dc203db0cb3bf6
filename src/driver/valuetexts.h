#pragma once
#include <string_view>

// How byte values read to the user, shared by the item cards and the pin editor. The no-pin
// text "none" is noPinText in cachehalper.h.
namespace valuetext {
inline constexpr std::string_view activeHigh = "Active_HIGH";
inline constexpr std::string_view activeLow = "Active_LOW";
inline constexpr std::string_view push = "Push";
inline constexpr std::string_view switchInput = "Switch";
inline constexpr std::string_view serialOutput = "Serial";
inline constexpr std::string_view wifiOn = "ON When Wifi Connected";
inline constexpr std::string_view wifiOff = "Off When Wifi Connected";
inline constexpr std::string_view dht11 = "DHT11";
inline constexpr std::string_view dht21 = "DHT21";
inline constexpr std::string_view dht22 = "DHT22";
inline constexpr std::string_view yes = "true";
inline constexpr std::string_view no = "false";
inline constexpr std::string_view rf = "rf";
inline constexpr std::string_view ir = "ir";
inline constexpr std::string_view gprsOff = "Disactive";
inline constexpr std::string_view gprsOn = "active";
}
