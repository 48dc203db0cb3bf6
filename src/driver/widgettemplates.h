#pragma once
// The entry templates of the app widget description. The phone app reads these members by
// name and the server hashes the text, so spelling, letter case and member order are fixed.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace widgettemplate {

// Where a member's value comes from when an entry is built.
enum class Fill {
    Text,      // the template's own text
    Id,        // the entry's id
    Name,      // the item's "name" (or the name of a built-in value)
    Icon,      // the item's "Icon" (or the icon of a built-in value)
    Min,
    Max,
    Unit,
    Step,
    Vari,
    Type,      // a serial sensor's value type
};

struct Member {
    std::string_view key;
    Fill fill;
    std::string_view text = {};
};

using Entry = std::span<const Member>;

// Switch entries spell "icon", "min" and "max" in lower case.
inline constexpr Member onOff[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "bool"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "0"}, {"icon", Fill::Icon}};
inline constexpr Member rgb[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "rgb"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "987987"}, {"icon", Fill::Icon}};
inline constexpr Member dimmer[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "percentcont"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "10"}, {"icon", Fill::Icon},
    {"min", Fill::Text, "0"}, {"max", Fill::Text, "100"}, {"Units", Fill::Text, "%"}};
inline constexpr Member latching[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "latching"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "0"}, {"icon", Fill::Icon},
    {"min", Fill::Text, "0"}, {"max", Fill::Text, "100"}, {"Units", Fill::Text, "%"}};
inline constexpr Member fan[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "percentcont"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "0"}, {"icon", Fill::Icon},
    {"min", Fill::Text, "0"}, {"max", Fill::Text, "100"}, {"Units", Fill::Text, "%"}};
inline constexpr Member irHub[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "irhub"}, {"acctype", Fill::Text, "switch"},
    {"id", Fill::Id}, {"value", Fill::Text, "0"}, {"icon", Fill::Icon},
    {"min", Fill::Text, "0"}, {"max", Fill::Text, "100"}, {"Units", Fill::Text, "%"}};

// The switch entry each switching kind gets, its id taken from the switch counter.
struct SwitchKind {
    int kind;
    Entry entry;
};
inline constexpr SwitchKind switchKinds[] = {
    {2, onOff}, {22, onOff}, {3, rgb}, {4, dimmer}, {24, dimmer}, {6, latching}, {13, fan}};

// Sensor entries spell "Icon", "Min" and "Max" with a capital letter.
inline constexpr Member dhtTemperature[] = {
    {"name", Fill::Text, "temperature"}, {"type", Fill::Text, "numerical"},
    {"Max", Fill::Text, "60"}, {"Min", Fill::Text, "1"}, {"Icon", Fill::Text, "47"},
    {"Units", Fill::Text, "C"}, {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id},
    {"value", Fill::Text, "35"}};
inline constexpr Member dhtHumidity[] = {
    {"name", Fill::Text, "Humidity"}, {"type", Fill::Text, "numerical"},
    {"Max", Fill::Text, "100"}, {"Min", Fill::Text, "0"}, {"Icon", Fill::Text, "47"},
    {"Units", Fill::Text, "%"}, {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id},
    {"value", Fill::Text, "100"}};
// Name: busTemperaturePrefix followed by the id.
inline constexpr std::string_view busTemperaturePrefix = "temperature ";
inline constexpr Member busTemperature[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "numerical"},
    {"Max", Fill::Text, "60"}, {"Min", Fill::Text, "1"}, {"Icon", Fill::Text, "47"},
    {"Units", Fill::Text, "C"}, {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id},
    {"value", Fill::Text, "35"}, {"step", Fill::Text, "1"}, {"vari", Fill::Text, "double"}};
inline constexpr Member contact[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "bool"}, {"Icon", Fill::Icon},
    {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id}, {"value", Fill::Text, "false"},
    {"Min", Fill::Text, "0"}, {"Max", Fill::Text, "1"}, {"Units", Fill::Text, "Units"}};
inline constexpr Member analog[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "numerical"}, {"Icon", Fill::Icon},
    {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id}, {"value", Fill::Text, "1"},
    {"Min", Fill::Min}, {"Max", Fill::Max}, {"Units", Fill::Unit}};
// Appended to an analog entry in volts, in the upload's description only.
inline constexpr Member analogVoltsTail[] = {
    {"step", Fill::Text, "0.2"}, {"vari", Fill::Text, "double"}};
inline constexpr Member serialSensor[] = {
    {"name", Fill::Name}, {"type", Fill::Type}, {"Icon", Fill::Icon},
    {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id}, {"value", Fill::Text, "1"},
    {"Min", Fill::Min}, {"Max", Fill::Max}, {"Units", Fill::Unit}, {"step", Fill::Step},
    {"vari", Fill::Vari}};
inline constexpr Member inverterValue[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "numerical"}, {"Max", Fill::Max},
    {"Min", Fill::Min}, {"Icon", Fill::Icon}, {"Units", Fill::Unit},
    {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id}, {"value", Fill::Text, "35"},
    {"step", Fill::Text, "1"}, {"vari", Fill::Text, "double"}};
inline constexpr Member powerMeterValue[] = {
    {"name", Fill::Name}, {"type", Fill::Text, "numerical"}, {"Icon", Fill::Text, "3"},
    {"acctype", Fill::Text, "sensor"}, {"id", Fill::Id}, {"value", Fill::Text, "1"},
    {"Min", Fill::Text, "0"}, {"Max", Fill::Max}, {"Units", Fill::Unit}, {"step", Fill::Step},
    {"vari", Fill::Vari}};

// The values an inverter reports, in the order the device sends them.
struct InverterValue {
    std::string_view name, max, min, icon, unit;
};
inline constexpr std::array<InverterValue, 11> inverterValues{{
    {"جهد البطارية", "150", "0", "2", "V"},
    {"جهد الإدخال", "100", "0", "65", "V"},
    {"تردد الإدخال", "60", "1", "78", "HZ"},
    {"جهد الإخراج", "60", "1", "65", "V"},
    {"حمل (VA)", "60", "1", "64", "VA"},
    {" حمل (واط)", "60", "1", "64", "VA"},
    {"نسبة الحمل", "60", "1", "2", "%"},
    {"حمل البطارية", "60", "1", "2", "A"},
    {"جهد الطاقة الشمسية", "60", "1", "63", "V"},
    {"قدرة الطاقة الشمسية", "60", "1", "63", "W"},
    {"شحن البطارية (%)", "60", "1", "2", "%"},
}};

struct PowerMeterValue {
    std::string_view name, max, unit, step, vari;
};
inline constexpr std::array<PowerMeterValue, 4> powerMeterValues{{
    {"Voltage", "400", "V", "1", "int"},
    {"Current", "100", "A", "0.1", "double"},
    {"Watt", "100", "KW", "0.01", "double"},
    {"Total Watt", "2000", "KW", "1", "int"},
}};

// Analog units by mode (byte 4); any other mode reads as volts.
inline constexpr std::string_view unitVolts = "V";
inline constexpr std::string_view unitPercent = "%";
inline constexpr std::string_view unitCelsius = "C";
inline constexpr std::string_view percentMin = "0";
inline constexpr std::string_view percentMax = "100";

// Serial sensor value types, from the item's "vari".
struct SerialVari {
    std::string_view vari;  // the item's "vari"
    std::string_view type;  // the entry's "type"
};
inline constexpr SerialVari serialVaris[] = {{"double", "numerical"}, {"bool", "bool"}};
inline constexpr SerialVari serialVariOther{"int", "numerical"};

// App settings offered for the device; which ones depends on the alarm hub and GPRS.
enum class When { Always, AlarmHub, AlarmHubGprs, FileWithoutAlarmHub };
struct Setting {
    std::string_view type;
    bool flag;               // "b" settings hold JSON true
    std::string_view value;  // "sv" settings hold a text
    std::string_view id;
    std::string_view name;
    When when;
};
inline constexpr std::array<Setting, 8> settings{{
    {"b", true, {}, "0", "Notifictions", When::Always},
    {"b", true, {}, "1", "Alarms", When::Always},
    {"b", true, {}, "2", "Sound", When::AlarmHub},
    {"sv", false, "1", "3", "Alarm Time", When::AlarmHub},
    {"sv", false, "0", "4", "Volume", When::AlarmHub},
    {"b", true, {}, "5", "Call", When::AlarmHubGprs},
    {"b", true, {}, "6", "SMS", When::AlarmHubGprs},
    {"b", true, {}, "3", "Toggle Switch", When::FileWithoutAlarmHub},
}};

// Device types.
inline constexpr std::string_view automation = "Automtion";
inline constexpr std::string_view powerSwitch = "poswitch1";
struct SocketCount {
    std::size_t switches;
    std::string_view type;
};
// A device whose switches are all on/off ones, by their number; other numbers "Automtion".
inline constexpr SocketCount socketCounts[] = {
    {1, "1socket"}, {2, "2socket"}, {3, "3switch"}, {4, "4switch"}, {6, "6switch"}, {8, "8switch"}};
struct SingleSwitchType {
    std::string_view entryType;
    std::string_view deviceType;
};
// A device with a single switch of these types is named after it.
inline constexpr SingleSwitchType singleSwitchTypes[] = {
    {"percentcont", "Dimmer"}, {"rgb", "color"}, {"latching", "curtain"}, {"irhub", "irhub"}};

// Switch entry types the app can control directly (not the IR hub).
inline constexpr std::string_view controllableTypes[] = {"bool", "percentcont", "latching", "rgb"};
inline constexpr std::string_view boolType = "bool";

// Capability codes ("suppurt").
namespace capability {
inline constexpr std::string_view remote = "2";
inline constexpr std::string_view control = "0";
inline constexpr std::string_view mixed = "1";
inline constexpr std::string_view alarm = "3";
inline constexpr std::string_view values = "c";
inline constexpr std::string_view gprs = "gprs";
}

} // namespace widgettemplate
