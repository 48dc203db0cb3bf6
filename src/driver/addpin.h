#pragma once
#include "configitem.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// One row of the kind catalogue the user adds items from: the label shown, a type word,
// the default pin `v` and the kind code `c`. The add request carries v and c as text.
struct KindRow {
    std::string_view label;
    std::string_view type;
    int v;
    int c;
};

// The catalogue, in the order it is shown. Offered on every chip type.
inline constexpr std::array<KindRow, 21> kindCatalogue{{
    {"Dht(temperature and humidity)", "sensor", 5, 0},
    {"Contact(Alarm Sensor)", "sensor", 5, 1},
    {"Relay(Relay or Digital Out)", "switch", 5, 2},
    {"Digital(Digital PCF)", "switch", 5, 22},
    {"RGB(WS2812b)", "switch", 5, 3},
    {"Dimmer(duty)", "switch", 5, 4},
    {"Remote(ir and rf)", "Remote", 12, 5},
    {"latching", "latching", 5, 6},
    {"irhub(ir Hub)", "irhub", 2, 7},
    {"Wifi Led(pairing and wifi status)", "w", 2, 9},
    {"pairing button", "p", 0, 10},
    {"Analog Sensor", "an", 17, 11},
    {"Fan", "fn", 13, 13},
    {"Serial Sensor", "ss", 16, 16},
    {"DS18b20", "ds", 4, 17},
    {"Serial Settings(ESP32)", "Serial Settings", 27, 19},
    {"Alarm HUB", "AHUB", 27, 20},
    {"inverter", "home_inverter", 21, 21},
    {"power", "HLW8032", 23, 23},
    {"AC Dimmer", "acd", 12, 24},
    {"LPS", "LPS", 12, 25},
}};

// The name and icon a new item gets, by kind; kinds not listed get "" and "4".
struct KindPresentation {
    int kind;
    std::string_view name;
    std::string_view icon;
};

inline constexpr std::array<KindPresentation, 15> kindPresentations{{
    {0, "DHT", "4"},
    {1, "Alarm Sensor", "57"},
    {2, "Switch", "71"},
    {22, "Switch", "71"},
    {3, "RGB", "79"},
    {4, "Dimmer", "71"},
    {24, "Dimmer", "71"},
    {5, "Remote", "4"},
    {6, "latching", "71"},
    {7, "Ir Hub", "71"},
    {11, "Voltage ", "63"},
    {12, "Voltage ", "63"},
    {13, "FAN ", "63"},
    {16, "Sensor", "57"},
    {17, "Temperature", "63"},
}};
inline constexpr KindPresentation defaultPresentation{-1, "", "4"};

// Item record keys.
namespace itemkey {
inline const std::string data = "data";
inline const std::string name = "name";
inline const std::string icon = "Icon";
inline const std::string min = "Min";
inline const std::string max = "Max";
inline const std::string unit = "Unit";
inline const std::string step = "step";
inline const std::string vari = "vari";
inline const std::string idc = "idc";
}

bool isCatalogueKind(int kindCode);
// The catalogue row of a kind, or nullptr for a kind the catalogue does not offer.
const KindRow *catalogueRow(int kindCode);
const KindPresentation &presentationOf(int kindCode);

// The add request a catalogue row sends: {"name":label,"type":type,"v":"<v>","id":"<c>"}.
std::string addRequestJson(const KindRow &row);

// Creates the item an add request asks for on a device of chip type `ctype` ("" when no
// device is known). No value for a request that is not JSON, lacks "id" or "v", holds
// something other than a decimal text there, or names a kind the catalogue does not offer.
std::optional<ConfigItem> itemFromAddRequest(std::string_view requestJson, std::string_view ctype);

// The same from a kind code, with the catalogue's default pin. Callers pass catalogue
// kinds (isCatalogueKind); any other code gets the default pin 0.
ConfigItem createItem(int kindCode, std::string_view ctype);
