/*
 * Builds a device's widget JSON and its device configuration from a list of items. generateWidget
 * sends the items in order through one Pass: add checks an item's bytes and keeps its hex text for
 * the device, and contribute adds switch and sensor entries and sets flags. complete must come
 * after the last item, since the device type, the settings and the capabilities depend on
 * everything collected. The items themselves are changed only at the very end, so a failed
 * generation leaves them as they were.
 */
#include "widget.h"

#include "addpin.h"
#include "bytelayout.h"
#include "itemdata.h"
#include "widgetentry.h"
#include "widgettemplates.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using json = nlohmann::ordered_json;
namespace wt = widgettemplate;
using wt::buildEntry;
using wt::EntryValues;

// Kinds the device firmware configures; the rest it does not know.
constexpr std::array<int, 21> deviceConfigKinds{
    kind::dht, kind::contact, kind::relay, kind::rgb, kind::dimmer, kind::remote,
    kind::latching, kind::irHub, kind::wifiLed, kind::pairingButton, kind::analogSensor,
    kind::stopInput, kind::fan, kind::serialSensor, kind::ds18b20, kind::serialSettings,
    kind::alarmHub, kind::inverter, kind::digitalPcf, kind::powerMeter, kind::acDimmer};

// A missing text becomes JSON null, while an empty text stays "". Names and icons read this way
// are optional; requireText is for texts an entry cannot do without.
json textOrNull(const ConfigItem &item, const std::string &key)
{
    const std::string *value = item.find(key);
    return value ? json(*value) : json(nullptr);
}

bool entryTypeIn(const json &entries, std::span<const std::string_view> types)
{
    return std::any_of(entries.begin(), entries.end(), [&](const json &entry) {
        // at and get_ref throw when "type" is absent or no string, so each entry put into the
        // lists needs a text "type" from its template.
        const std::string &type = entry.at("type").get_ref<const std::string &>();
        return std::find(types.begin(), types.end(), type) != types.end();
    });
}

const wt::SwitchKind *switchKindOf(int kindCode)
{
    for (const wt::SwitchKind &s : wt::switchKinds)
        if (s.kind == kindCode)
            return &s;
    // No match is an ordinary answer: contribute then goes on to the kinds that are not plain
    // switches.
    return nullptr;
}

std::string_view analogUnit(int mode)
{
    if (mode == analogmode::ntc)
        return wt::unitCelsius;
    if (mode == analogmode::percentage)
        return wt::unitPercent;
    // Any other mode counts as volts, unknown byte values included, so this never fails.
    return wt::unitVolts;
}

const wt::SerialVari &serialVariOf(std::string_view vari)
{
    for (const wt::SerialVari &s : wt::serialVaris)
        if (s.vari == vari)
            return s;
    // An unknown text gets the fallback row, so callers always have a row to refer to.
    return wt::serialVariOther;
}

// One generation: the running lists, id counters and flags while the items are walked.
class Pass {
public:
    // The variant is kept as one flag. File describes an inverter as an analog sensor, leaves out
    // the power meter's values and the extra members of a volts entry, and has a capability and a
    // setting that depend on it.
    explicit Pass(WidgetVariant variant) : m_file(variant == WidgetVariant::File) {}

    // Adds one item (1-based `place` for messages); false with error() set when it
    // cannot be described.
    bool add(const ConfigItem &item, std::size_t place);
    // To be called once: it adds the IR hub's entry to the switches and uses up a switch id, so a
    // second call would add another.
    json complete(const std::string &deviceName, const std::string &deviceIcon);

    const std::string &error() const { return m_error; }
    // Moves the list out, so it can be taken only once.
    std::vector<std::string> takeDeviceConfig() { return std::move(m_deviceConfig); }
    const std::vector<std::pair<std::size_t, std::string>> &idcs() const { return m_idcs; }

private:
    bool contribute(const ConfigItem &item, const ItemBytes &bytes, std::size_t place);
    bool addAnalog(const ConfigItem &item, int mode, std::size_t place);
    bool addSerialSensor(const ConfigItem &item, std::size_t place);
    void addInverterValues();
    void addPowerMeterValues();
    const std::string *requireText(const ConfigItem &item, const std::string &key, std::size_t place);
    bool fail(std::size_t place, const std::string &reason);

    std::string takeSwitchId(std::optional<std::size_t> idcPlace = std::nullopt);
    std::string takeSensorId(std::optional<std::size_t> idcPlace = std::nullopt);

    std::string deviceType() const;
    json capabilities() const;
    json settings() const;

    bool m_file;
    std::vector<std::string> m_deviceConfig;
    json m_switches = json::array();
    json m_sensors = json::array();
    // Switches and sensors are counted apart, each from 0, so a switch and a sensor may both have
    // the id "0".
    std::size_t m_switchId = 0;
    std::size_t m_sensorId = 0;
    json m_irHubName = nullptr;
    json m_irHubIcon = nullptr;
    bool m_remote = false;
    bool m_irHub = false;
    bool m_alarmHub = false;
    bool m_gprs = false;
    bool m_sensorValues = false;
    bool m_powerMeter = false;
    // "idc" values for the items, written only when the whole pass succeeds.
    std::vector<std::pair<std::size_t, std::string>> m_idcs;
    std::string m_error;
};

bool Pass::fail(std::size_t place, const std::string &reason)
{
    // `place` counts from 1 for the reader: the first item's message starts with "item 1: ".
    m_error = "item " + std::to_string(place) + ": " + reason;
    return false;
}

// Returns null with error() already set, so callers only have to return false.
const std::string *Pass::requireText(const ConfigItem &item, const std::string &key, std::size_t place)
{
    const std::string *value = item.find(key);
    if (!value)
        fail(place, "no text \"" + key + "\"");
    return value;
}

std::string Pass::takeSwitchId(std::optional<std::size_t> idcPlace)
{
    std::string id = std::to_string(m_switchId++);
    // A place is given only when the item has one entry of its own. The place counts from 1 and
    // the stored index from 0: the third item's id is kept under index 2.
    if (idcPlace)
        m_idcs.emplace_back(*idcPlace - 1, id);
    return id;
}

std::string Pass::takeSensorId(std::optional<std::size_t> idcPlace)
{
    std::string id = std::to_string(m_sensorId++);
    if (idcPlace)
        m_idcs.emplace_back(*idcPlace - 1, id);
    return id;
}

bool Pass::add(const ConfigItem &item, std::size_t place)
{
    const std::string *data = item.find(itemkey::data);
    if (!data)
        return fail(place, "no \"data\"");
    const std::optional<ItemBytes> bytes = itemBytes(item);
    if (!bytes)
        return fail(place, "\"data\" is not hex text");
    // Emptiness is tested first because the length test already reads the kind byte. Once this has
    // passed, contribute reads its mode, count and option bytes without further checks, so a new
    // byte read there must be covered by generationReadLength. The variant matters since the
    // inverter's mode byte is read for File only.
    if (bytes->empty() || bytes->size() < generationReadLength((*bytes)[pos::kind], m_file))
        return fail(place, "\"data\" is too short for its kind");
    // Independent of the widget: the text is kept exactly as the item holds it, whether or not
    // contribute makes an entry for the kind.
    if (inDeviceConfig((*bytes)[pos::kind]))
        m_deviceConfig.push_back(*data);
    return contribute(item, *bytes, place);
}

bool Pass::contribute(const ConfigItem &item, const ItemBytes &bytes, std::size_t place)
{
    const int kindCode = bytes[pos::kind];
    // The table of switch kinds goes first, so a kind listed there never reaches the cases below.
    if (const wt::SwitchKind *s = switchKindOf(kindCode)) {
        EntryValues v(takeSwitchId(place), textOrNull(item, itemkey::name), textOrNull(item, itemkey::icon));
        m_switches.push_back(buildEntry(s->entry, v));
        return true;
    }
    switch (kindCode) {
    case kind::dht:
        // One item gives two entries, so neither id is noted as the item's "idc". The separate
        // statements make sure that the temperature gets the lower id.
        m_sensors.push_back(buildEntry(wt::dhtTemperature, EntryValues(takeSensorId())));
        m_sensors.push_back(buildEntry(wt::dhtHumidity, EntryValues(takeSensorId())));
        m_sensorValues = true;
        return true;
    case kind::contact: {
        EntryValues v(takeSensorId(place), textOrNull(item, itemkey::name), textOrNull(item, itemkey::icon));
        m_sensors.push_back(buildEntry(wt::contact, v));
        return true;
    }
    case kind::remote:
        m_remote = true;
        return true;
    case kind::irHub: {
        // The hub's entry is added once, at the end, named after the last hub item.
        const std::string *name = requireText(item, itemkey::name, place);
        // The icon is looked for only when the name was found; otherwise its message would replace
        // the one about the name. The members are set once both are there.
        const std::string *icon = name ? requireText(item, itemkey::icon, place) : nullptr;
        if (!name || !icon)
            return false;
        m_irHub = true;
        m_irHubName = *name;
        m_irHubIcon = *icon;
        return true;
    }
    case kind::analogSensor:
        return addAnalog(item, bytes[readpos::analogMode], place);
    case kind::serialSensor:
        return addSerialSensor(item, place);
    case kind::ds18b20:
        // The byte says how many sensors share the bus. Their names end in the sensor id, not in a
        // number per bus: with two sensors already listed, a bus of three gets the ids and name
        // endings 2, 3 and 4.
        for (int i = 0; i < bytes[readpos::busSensorCount]; ++i) {
            EntryValues v(takeSensorId());
            v.name = std::string(wt::busTemperaturePrefix) + v.id;
            m_sensors.push_back(buildEntry(wt::busTemperature, v));
        }
        m_sensorValues = true;
        return true;
    case kind::alarmHub:
        m_alarmHub = true;
        // With several alarm hubs the last one decides, as this assigns rather than adds up.
        m_gprs = bytes[readpos::gprsOption] != 0;
        return true;
    case kind::inverter:
        if (m_file)
            return addAnalog(item, bytes[readpos::analogMode], place);
        addInverterValues();
        return true;
    case kind::powerMeter:
        // For File m_powerMeter stays false as well, so deviceType cannot answer with the metered
        // socket there.
        if (!m_file)
            addPowerMeterValues();
        return true;
    // A kind without an entry is no error: it may still have gone into the device configuration in
    // add.
    default:
        return true;
    }
}

bool Pass::addAnalog(const ConfigItem &item, int mode, std::size_t place)
{
    EntryValues v;
    v.unit = analogUnit(mode);
    // Percent has a fixed range, so only the other units need "min" and "max" texts from the item.
    if (v.unit == wt::unitPercent) {
        v.min = wt::percentMin;
        v.max = wt::percentMax;
    } else {
        const std::string *min = requireText(item, itemkey::min, place);
        const std::string *max = min ? requireText(item, itemkey::max, place) : nullptr;
        if (!min || !max)
            return false;
        v.min = *min;
        v.max = *max;
    }
    v.name = textOrNull(item, itemkey::name);
    v.icon = textOrNull(item, itemkey::icon);
    v.id = takeSensorId(place);
    json entry = buildEntry(wt::analog, v);
    // ordered_json puts new keys at the end, so these members follow the template's own.
    if (v.unit == wt::unitVolts && !m_file)
        for (const wt::Member &m : wt::analogVoltsTail)
            entry[std::string(m.key)] = std::string(m.text);
    m_sensors.push_back(std::move(entry));
    m_sensorValues = true;
    return true;
}

bool Pass::addSerialSensor(const ConfigItem &item, std::size_t place)
{
    EntryValues v;
    // Pairs each key with the member it fills. The texts are asked for in this order, and the
    // first missing one is the one reported.
    for (auto [key, target] : {std::pair{&itemkey::min, &v.min}, {&itemkey::max, &v.max},
                               {&itemkey::unit, &v.unit}, {&itemkey::step, &v.step}}) {
        const std::string *text = requireText(item, *key, place);
        if (!text)
            return false;
        *target = *text;
    }
    const std::string *vari = requireText(item, itemkey::vari, place);
    if (!vari)
        return false;
    const wt::SerialVari &kindOfValue = serialVariOf(*vari);
    // Taken from the table row and not from the item, so that an unknown text leaves the entry
    // with the fallback's vari and its matching type.
    v.vari = kindOfValue.vari;
    v.type = kindOfValue.type;
    v.name = textOrNull(item, itemkey::name);
    v.icon = textOrNull(item, itemkey::icon);
    v.id = takeSensorId(place);
    m_sensors.push_back(buildEntry(wt::serialSensor, v));
    m_sensorValues = true;
    return true;
}

void Pass::addInverterValues()
{
    // The ids follow the order of the rows, so reordering the table gives the values other ids.
    for (const wt::InverterValue &row : wt::inverterValues) {
        EntryValues v(takeSensorId(), std::string(row.name), std::string(row.icon));
        v.min = row.min;
        v.max = row.max;
        v.unit = row.unit;
        m_sensors.push_back(buildEntry(wt::inverterValue, v));
    }
    m_sensorValues = true;
}

void Pass::addPowerMeterValues()
{
    for (const wt::PowerMeterValue &row : wt::powerMeterValues) {
        EntryValues v(takeSensorId(), std::string(row.name));
        v.max = row.max;
        v.unit = row.unit;
        v.step = row.step;
        v.vari = row.vari;
        m_sensors.push_back(buildEntry(wt::powerMeterValue, v));
    }
    // Unlike the inverter's values, these do not set m_sensorValues, so a power meter alone does
    // not bring the values capability.
    m_powerMeter = true;
}

// Later steps override earlier ones, so their order is the rule: the number of on/off switches,
// then the type of a single switch, then automation as soon as there is a sensor, and last the
// metered socket, which has sensors and would otherwise stay automation.
std::string Pass::deviceType() const
{
    const std::size_t n = m_switches.size();
    const std::size_t m = m_sensors.size();
    std::string_view type = wt::automation;
    const bool allOnOff = std::all_of(m_switches.begin(), m_switches.end(), [](const json &e) {
        return e.at("type").get_ref<const std::string &>() == wt::boolType;
    });
    // all_of is true for an empty list, so the count is tested as well.
    if (n != 0 && allOnOff)
        for (const wt::SocketCount &s : wt::socketCounts)
            if (s.switches == n)
                type = s.type;
    if (n == 1)
        for (const wt::SingleSwitchType &s : wt::singleSwitchTypes)
            if (m_switches[0].at("type").get_ref<const std::string &>() == s.entryType)
                type = s.deviceType;
    if (m != 0)
        type = wt::automation;
    // A power meter with its one relay is a metered socket.
    if (m_powerMeter && n == 1 && m == wt::powerMeterValues.size())
        type = wt::powerSwitch;
    return std::string(type);
}

json Pass::capabilities() const
{
    const bool switches = !m_switches.empty();
    const bool controllable = entryTypeIn(m_switches, wt::controllableTypes);
    const std::string_view boolTypes[] = {wt::boolType};
    json codes = json::array();
    // An IR hub counts as a switch here, because complete has added its entry before the
    // capabilities are worked out.
    if (switches && m_remote)
        codes.push_back(std::string(wt::capability::remote));
    if (controllable) {
        codes.push_back(std::string(wt::capability::control));
        if (m_file)  // the widget file also marks controllable switches with "3"
            codes.push_back(std::string(wt::capability::alarm));
    }
    if (switches && !m_sensors.empty())
        codes.push_back(std::string(wt::capability::mixed));
    if (entryTypeIn(m_sensors, boolTypes) || m_alarmHub)
        codes.push_back(std::string(wt::capability::alarm));
    if (m_sensorValues)
        codes.push_back(std::string(wt::capability::values));
    if (m_alarmHub && m_gprs)
        codes.push_back(std::string(wt::capability::gprs));
    return codes;
}

json Pass::settings() const
{
    json list = json::array();
    for (const wt::Setting &s : wt::settings) {
        // The entries keep the table's order. The conditions use flags that items set, so the
        // answer is right only after the last item.
        const bool offered = s.when == wt::When::Always
            || (s.when == wt::When::AlarmHub && m_alarmHub)
            || (s.when == wt::When::AlarmHubGprs && m_alarmHub && m_gprs)
            || (s.when == wt::When::FileWithoutAlarmHub && m_file && !m_alarmHub);
        if (!offered)
            continue;
        json entry = json::object();
        entry["type"] = std::string(s.type);
        // A flag row is written as the boolean true, and its value text is not used.
        entry["value"] = s.flag ? json(true) : json(std::string(s.value));
        entry["id"] = std::string(s.id);
        entry["name"] = std::string(s.name);
        list.push_back(std::move(entry));
    }
    return list;
}

json Pass::complete(const std::string &deviceName, const std::string &deviceIcon)
{
    if (m_irHub) {
        // A hub beside switches the app controls lets the remote drive them.
        if (entryTypeIn(m_switches, wt::controllableTypes))
            m_remote = true;
        // Added after the test above, so the hub's own entry plays no part in it. The hub gets the
        // next free switch id, and its items get no "idc".
        m_switches.push_back(buildEntry(wt::irHub, EntryValues(takeSwitchId(), m_irHubName, m_irHubIcon)));
    }
    // Worked out after the hub's entry is in: one switch beside a hub counts as two here.
    const std::string type = deviceType();
    json widget = json::object();
    // The keys come out in this order and exactly as spelled, "switchs" and "suppurt" included;
    // whoever reads the widget has to use the same spelling.
    widget["type"] = type;
    widget["Icon"] = deviceIcon;
    widget["settings"] = settings();
    widget["switchs"] = m_switches;
    widget["sensors"] = m_sensors;
    widget["suppurt"] = capabilities();
    // A device without a name is shown under its type.
    widget["name"] = deviceName.empty() ? type : deviceName;
    return widget;
}

} // namespace

bool inDeviceConfig(int kindCode)
{
    return std::find(deviceConfigKinds.begin(), deviceConfigKinds.end(), kindCode)
        != deviceConfigKinds.end();
}

Generation generateWidget(ItemList &items, const std::string &deviceName,
                          const std::string &deviceIcon, WidgetVariant variant)
{
    Pass pass(variant);
    // The first item that fails ends the run: the result then holds only the error, with no
    // configuration and an empty widget object.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!pass.add(items[i], i + 1))
            return Generation{{}, json::object(), pass.error()};
    Generation result;
    result.fullwidget = pass.complete(deviceName, deviceIcon);
    result.deviceConfig = pass.takeDeviceConfig();
    // Safe to index, since the list has kept its size since the walk. Items without a single entry
    // of their own are not touched, so an "idc" they already hold stays.
    for (const auto &[index, id] : pass.idcs())
        items[index].set(itemkey::idc, id);
    return result;
}

Generation createwidget(ItemList &items, const std::string &deviceName, const std::string &deviceIcon)
{
    return generateWidget(items, deviceName, deviceIcon, WidgetVariant::Online);
}

Generation createwidgetx(ItemList &items, const std::string &deviceName, const std::string &deviceIcon)
{
    return generateWidget(items, deviceName, deviceIcon, WidgetVariant::File);
}
