/*
 * Turns a stored item into the data its card draws. cardModel() decodes the item's bytes, matches
 * byte 0 against the template table and lets the template's row choose the path: some kinds get a
 * complete row of their own, the rest go through oldwidget(), which adds the id label and the kind
 * name around a summary. Rows and summary lines are tables of label, byte position and formatter,
 * so changing what a card shows mostly means editing a table. The tables are built on first use
 * and stay constant afterwards.
 */
#include "card.h"

#include "addpin.h"
#include "bytelayout.h"
#include "cachehalper.h"
#include "icons.h"
#include "valuetexts.h"

#include <charconv>

namespace {

namespace vt = valuetext;

// ---- the template table ------------------------------------------------------------------

const std::vector<FieldOption> levelOptions{{0, std::string(vt::activeHigh)}, {1, std::string(vt::activeLow)}};

// The option list stays empty because the choices for a pin are not part of the template.
FieldDescriptor gpio(std::string label, int position)
{
    return {std::move(label), position, "gpio", {}};
}

// The position is fixed at byte 1; only the label and the option texts vary. The Wi-Fi LED uses
// this to offer its own two states for the same byte.
FieldDescriptor pull(std::string label = "Pull Up OR Down For Input:",
                     std::vector<FieldOption> options = levelOptions)
{
    return {std::move(label), 1, "pull", std::move(options)};
}

// Shared by the relay, RGB and dimmer kinds, which therefore must keep the same meaning for bytes
// 1 to 4. The last field lists value 1 before value 0, so an option's place in the list is not its
// stored value.
std::vector<FieldDescriptor> switchFields()
{
    return {gpio("Pin Output:", 2), pull(), gpio("Input:", 3),
            {"S||P:", 4, "setting", {{1, std::string(vt::switchInput)}, {0, std::string(vt::push)}}}};
}

// The fourth text is the kind code in decimal and is what the lookup compares with byte 0. Codes 2
// and 22 are separate entries with the same name and fields, so rules that test the name treat
// both as relays. Names and types are also tested by the summary rules below, so renaming an entry
// can change which lines its card shows.
std::vector<CardTemplate> buildTemplates()
{
    const std::vector<FieldDescriptor> none;
    return {
        {"Dht", "5", "sensor", "0",
         {gpio("Input:", 2), {"Type:", 4, "setting", {{21, "DHT21"}, {22, "DHT22"}, {11, "DHT11"}}}},
         CardRow::Standard, true},
        {"Contact", "12", "sensor", "1", {gpio("Input:", 2), pull()}, CardRow::Standard, true},
        {"Relay", "14", "switch", "2", switchFields(), CardRow::Standard, true},
        {"Relay", "14", "switch", "22", switchFields(), CardRow::Standard, true},
        {"RGB", "4", "switch", "3", switchFields(), CardRow::Standard, true},
        {"Dimmer", "15", "switch", "4", switchFields(), CardRow::Standard, true},
        {"Remote", "12", "Remote", "5", {gpio("Input:", 2)}, CardRow::Standard, true},
        {"Wifi Led", "2", "w", "9",
         {gpio("Pin Output:", 2),
          pull("Led State:", {{0, std::string(vt::wifiOff)}, {1, std::string(vt::wifiOn)}})},
         CardRow::Standard, false},
        {"pairing button", "0", "p", "10", {gpio("Input:", 2), pull()}, CardRow::Standard, false},
        {"Analog Sensor", "17", "an", "11", {{"Analog pin:", 2, "analog", {}}}, CardRow::Analog, true},
        {"Stop Input", "5", "p", "12",
         {gpio("Input:", 2), pull(), gpio("Gpio Stop :", 3), gpio("Gpio Stop:", 4)},
         CardRow::StopInput, false},
        {"latching", "2", "latching", "6", none, CardRow::Latching, true},
        {"irhub", "5", "irhub", "7", none, CardRow::IrHub, true},
        {"Fan", "13", "fn", "13", none, CardRow::Fan, false},
        {"Serial Sensor", "16", "ss", "16", none, CardRow::Standard, true},
        {"DS18b20", "4", "ds", "17", none, CardRow::Ds18b20, true},
        {"Serial Settings(ESP32)", "27", "Serial Settings", "19", none, CardRow::SerialSettings, false},
        {"Alarm HUB", "27", "AHUB", "20", none, CardRow::AlarmHub, false},
        {"inverter", "21", "home_inverter", "21", none, CardRow::Inverter, true},
        {"power", "23", "HLW8032", "23", none, CardRow::Power, false},
        {"AC Dimmer", "24", "acd", "24", none, CardRow::Standard, true},
        {"LPS", "12", "LPS", "25", none, CardRow::Standard, true},
    };
}

// ---- value texts -------------------------------------------------------------------------

using Format = std::string (*)(int);

std::string number(int value) { return std::to_string(value); }
std::string text(std::string_view value) { return std::string(value); }

// This and pullLevel() differ only for values other than 0 and 1: for 7, level() gives the
// active-low text and pullLevel() the active-high one.
std::string level(int value) { return text(value == activeHigh ? vt::activeHigh : vt::activeLow); }
std::string pullLevel(int value) { return text(value == activeLow ? vt::activeLow : vt::activeHigh); }
std::string serialOrNumber(int value) { return value == serialOutput ? text(vt::serialOutput) : number(value); }
std::string noneOrNumber(int value) { return value == noPin ? text(noPinText) : number(value); }
std::string fanNoneOrNumber(int value) { return value == fanNoAnalogPin ? text(noPinText) : number(value); }
std::string signal(int value) { return text(value == remoteRf ? vt::rf : vt::ir); }
std::string inputType(int value) { return text(value == inputPush ? vt::push : vt::switchInput); }
std::string ledState(int value) { return text(value == 1 ? vt::wifiOn : vt::wifiOff); }
// Not interchangeable with falseIfZero(): a byte of 5 is "no" here and "yes" there.
std::string trueIfOne(int value) { return text(value == 1 ? vt::yes : vt::no); }
std::string falseIfZero(int value) { return text(value == 0 ? vt::no : vt::yes); }
// The byte counts steps of 500 ohms, so 20 is shown as 10000.
std::string ntcOhms(int value) { return number(value * ntcResistorStep); }
std::string gprs(int value) { return text(value == 0 ? vt::gprsOff : vt::gprsOn); }

// Any unknown model number, including the 0 read from a record that is too short, is shown as
// DHT11.
std::string dhtModel(int value)
{
    if (value == dht21)
        return text(vt::dht21);
    if (value == dht22)
        return text(vt::dht22);
    return text(vt::dht11);
}

// ---- kind rows as data -------------------------------------------------------------------

struct Cell {
    std::string_view label;
    std::size_t position;
    Format format;
};

// The fixed description of one part of a row; render() combines it with an item's bytes to make
// the CardPart that is drawn. A gap carries no cells.
struct RowPart {
    bool gap = false;
    std::vector<Cell> cells;
    bool scrolls = false;
};

const RowPart gap{true, {}, false};

RowPart one(std::string_view label, std::size_t position, Format format = number)
{
    return {false, {{label, position, format}}, false};
}

// A position past the end of the record is formatted as 0, so a short record still yields every
// line instead of failing.
std::string labelled(const Cell &cell, const ItemBytes &bytes)
{
    return std::string(cell.label) + cell.format(byteAt(bytes, cell.position));
}

// Makes exactly one part for each entry, gaps included, so the spacing of a row is decided by its
// table alone.
CardParts render(const std::vector<RowPart> &row, const ItemBytes &bytes)
{
    CardParts parts;
    for (const RowPart &part : row) {
        CardPart drawn{part.gap, {}, part.scrolls};
        for (const Cell &cell : part.cells)
            drawn.lines.push_back(labelled(cell, bytes));
        parts.push_back(std::move(drawn));
    }
    return parts;
}

// ---- the standard summary ----------------------------------------------------------------

bool isSwitchTemplate(const CardTemplate &t)
{
    // Goes by name, which covers both relay entries as well as the AC dimmer, although the latter
    // has no editable fields in the table.
    return t.name == "Relay" || t.name == "RGB" || t.name == "Dimmer" || t.name == "AC Dimmer";
}

// The result stays -1, which equals no kind code, when the text does not start with a number.
int kindOf(const CardTemplate &t)
{
    int code = -1;
    std::from_chars(t.c.data(), t.c.data() + t.c.size(), code);
    return code;
}

// One conditional line of the general layout. The predicate looks only at the template, so which
// lines appear depends on the kind and never on the item's bytes.
struct SummaryLine {
    int group;  // 0 to 3, separated by gaps
    int column; // a group is one column, except the Wi-Fi LED block's second one
    Cell cell;
    bool (*shown)(const CardTemplate &);
};

bool isWifiLed(const CardTemplate &t) { return kindOf(t) == kind::wifiLed; }

// Lines in the same group and column appear in the order they have here. The lambdas must not
// capture anything, since they are stored as plain function pointers.
const std::vector<SummaryLine> &summaryLines()
{
    static const std::vector<SummaryLine> lines{
        {0, 0, {"HIGH OR LOW:", 6, level}, isSwitchTemplate},
        {0, 0, {"Pin Output:", 2, serialOrNumber},
         [](const CardTemplate &t) { return kindOf(t) != kind::serialSensor; }},
        {0, 0, {"type:", 3, signal}, [](const CardTemplate &t) { return kindOf(t) == kind::remote; }},
        {1, 0, {"PULL:", 1, pullLevel},
         [](const CardTemplate &t) {
             const int k = kindOf(t);
             // The DHT is excluded by name and the remote by type, while the other two go by kind
             // code. A contact sensor and a pairing button pass all four tests and show the line.
             return t.name != "Dht" && t.type != "Remote" && k != kind::wifiLed && k != kind::serialSensor;
         }},
        {1, 0, {"LED:", 5, noneOrNumber}, isSwitchTemplate},
        {1, 0, {"Led State:", 1, ledState}, isWifiLed},
        {1, 0, {"loop state:", 3, trueIfOne}, isWifiLed},
        {1, 1, {"LED WIFI FAIL Blink:", 4, trueIfOne}, isWifiLed},
        {2, 0, {"type:", 4, dhtModel}, [](const CardTemplate &t) { return t.name == "Dht"; }},
        {3, 0, {"Input:", 3, noneOrNumber},
         [](const CardTemplate &t) {
             const int k = kindOf(t);
             // The "sensor" type rules out both the DHT and the contact sensor in one test.
             return t.type != "sensor" && t.type != "Remote" && k != kind::wifiLed
                 && k != kind::pairingButton && k != kind::serialSensor;
         }},
        {3, 0, {"S||P:", 4, inputType}, isSwitchTemplate},
    };
    return lines;
}

// These two limits must cover every group and column number used in summaryLines(); a line with
// group 4 or column 2 would never be drawn.
constexpr int summaryGroups = 4;
constexpr int columnsPerGroup = 2;

// ---- helpers for the card ----------------------------------------------------------------

int iconIndexOf(const ConfigItem &item)
{
    const std::string iconText = item.value(itemkey::icon);
    // A text without an icon entry gives -1, as does one that does not parse as a number below.
    if (!iconEntry(iconText))
        return -1;
    int index = -1;
    std::from_chars(iconText.data(), iconText.data() + iconText.size(), index);
    return index;
}

std::string idLabelOf(const ConfigItem &item)
{
    return "id:" + item.value(itemkey::idc);
}

void setPresentation(CardModel &model, const ConfigItem &item)
{
    model.presentationControls = true;
    model.buttonName = item.value(itemkey::name);
    model.iconIndex = iconIndexOf(item);
}

const std::string kindNamePrefix = "name:";

} // namespace

const std::vector<CardTemplate> &configdata()
{
    // Built once, so the returned reference and the indexes into the table stay valid for the rest
    // of the program.
    static const std::vector<CardTemplate> templates = buildTemplates();
    return templates;
}

// Compares texts, not numbers: "2" finds the first relay entry but "02" finds nothing. Callers
// should pass the plain decimal form, as std::to_string produces it.
int findIndexWithKeyValue(std::string_view kindCodeText)
{
    const auto &templates = configdata();
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].c == kindCodeText)
            return static_cast<int>(i);
    }
    return -1;
}

// Walks the groups in order and collects the lines that apply to the kind. For a DHT with bytes 0,
// 0, 5, 0, 22 the parts are "Pin Output:5", gap, an empty column, gap, the DHT22 type line, gap
// and an empty column: seven in all. The Wi-Fi LED gets eight, because its second group has a
// second column.
CardParts standardSummary(const ItemBytes &bytes, const CardTemplate &kindTemplate)
{
    CardParts parts;
    for (int group = 0; group < summaryGroups; ++group) {
        if (group > 0)
            parts.push_back({true, {}, false});
        for (int column = 0; column < columnsPerGroup; ++column) {
            CardPart drawn;
            for (const SummaryLine &line : summaryLines()) {
                if (line.group == group && line.column == column && line.shown(kindTemplate))
                    drawn.lines.push_back(labelled(line.cell, bytes));
            }
            // An empty group keeps its place; a second column appears only when it has lines.
            if (column == 0 || !drawn.lines.empty())
                parts.push_back(std::move(drawn));
        }
    }
    return parts;
}

CardParts data6(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{
        {false, {{"Out 1:", 1, number}, {"Out 2:", 2, number}, {"HIGH OR LOW:", 3, level}}, true},
        gap,
        {false, {{"IN 1:", 4, number}, {"IN 2:", 5, number}, {"Stop:", 6, number}}, true},
    };
    return render(row, bytes);
}

// Byte 4 picks the row, and the same label may read another byte: "R0:" is byte 1 for voltage but
// byte 3 for NTC. Bytes 11, 1, 17, 20, 2 give "Analog Pin:17" and "R0:10000". A record shorter
// than five bytes is read as voltage, and an unknown mode gives an empty summary.
CardParts data11(const ItemBytes &bytes)
{
    static const std::vector<RowPart> voltage{
        one("Analog Pin:", 2), gap, one("R0:", 1), gap, one("R1:", 3)};
    static const std::vector<RowPart> percentage{
        one("Analog Pin:", 2), gap, one("Reverse:", 1, falseIfZero)};
    static const std::vector<RowPart> ntc{one("Analog Pin:", 2), gap, one("R0:", 3, ntcOhms)};
    switch (byteAt(bytes, 4)) {
    case analogmode::voltage:
        return render(voltage, bytes);
    case analogmode::percentage:
        return render(percentage, bytes);
    case analogmode::ntc:
        return render(ntc, bytes);
    default:
        return {};
    }
}

CardParts data17(const ItemBytes &bytes)
{
    // The row opens with a gap because it is placed after the kind name in the general layout.
    static const std::vector<RowPart> row{gap, one("Input:", 2), gap, one("Count:", 1)};
    return render(row, bytes);
}

CardParts data21(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{one("      TX:", 5), gap, one("RX:", 4), gap};
    return render(row, bytes);
}

CardParts irhb(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{one("Transmitter Pin:", 2), gap, one("Receiver Pin:", 3)};
    return render(row, bytes);
}

CardParts stopbut(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{
        one("Input:", 2), gap, one("Pull Up Or Down:", 1), gap, one("GPio:", 3), gap, one("GPio:", 4)};
    return render(row, bytes);
}

CardParts data13(const ItemBytes &bytes)
{
    // The last three parts have no gap between them, so they stand directly side by side. A byte 5
    // of 55 is shown as "none"; the usual 200 has no such meaning in this position.
    static const std::vector<RowPart> row{
        one("Out 1:", 1), gap, one("Out 2:", 2), gap, one("Out 3:", 3),
        one("HIGH OR LOW:", 6, level), one("analog control:", 5, fanNoneOrNumber)};
    return render(row, bytes);
}

CardParts data19(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{
        one("TX:", 5), gap, one("RX:", 4), gap, one("RS485 PIN:", 6, noneOrNumber)};
    return render(row, bytes);
}

CardParts data20(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{gap, one("GPRS:", 1, gprs)};
    return render(row, bytes);
}

CardParts data23(const ItemBytes &bytes)
{
    static const std::vector<RowPart> row{one("HLW TX:", 4), gap, gap};
    return render(row, bytes);
}

CardModel oldwidget(const ConfigItem &item, const ItemBytes &bytes, int templateIndex)
{
    // Testing for a negative index first keeps -1, the lookup's "not found", away from the
    // conversion to an unsigned type.
    if (templateIndex < 0 || static_cast<std::size_t>(templateIndex) >= configdata().size())
        return {};
    const CardTemplate &kindTemplate = configdata()[static_cast<std::size_t>(templateIndex)];
    CardModel model;
    model.empty = false;
    model.showsIdLabel = true;
    model.idLabel = idLabelOf(item);
    // Without these controls the model keeps its defaults: no button name and an icon index of -1.
    if (kindTemplate.presentationControls)
        setPresentation(model, item);
    model.showsKindName = true;
    model.kindName = kindNamePrefix + kindTemplate.name;
    switch (kindTemplate.row) {
    case CardRow::Latching:
        model.summary = data6(bytes);
        break;
    case CardRow::Analog:
        model.summary = data11(bytes);
        break;
    case CardRow::Ds18b20:
        model.summary = data17(bytes);
        break;
    case CardRow::Inverter:
        model.summary = data21(bytes);
        break;
    // Also catches the kinds that normally have a full row of their own, so a direct call with
    // such a template gives the standard summary.
    default:
        model.summary = standardSummary(bytes, kindTemplate);
        break;
    }
    return model;
}

CardModel cardModel(const ConfigItem &item)
{
    const auto bytes = hexStringToList(item.value(itemkey::data));
    // Covers text that cannot be decoded as well as a record with no bytes. Everything after this
    // block relies on byte 0 being present.
    if (!bytes || bytes->empty()) {
        // Still a card, so the list can offer to remove the broken item.
        CardModel model;
        model.empty = false;
        model.invalidData = true;
        model.showsIdLabel = true;
        model.idLabel = idLabelOf(item);
        model.showsKindName = true;
        model.kindName = kindNamePrefix + std::string(invalidDataName);
        return model;
    }
    // Byte 0 becomes decimal text to match the table, so a first byte of 0x0b looks for "11".
    const int templateIndex = findIndexWithKeyValue(std::to_string((*bytes)[pos::kind]));
    if (templateIndex < 0)
        return {};
    const CardTemplate &kindTemplate = configdata()[static_cast<std::size_t>(templateIndex)];

    CardModel model;
    model.empty = false;
    // The rows handled here return without an id label or kind name. The infrared hub is the only
    // one of them that adds the name button and icon; the template's presentationControls flag is
    // not consulted on this path.
    switch (kindTemplate.row) {
    case CardRow::IrHub:
        setPresentation(model, item);
        model.summary = irhb(*bytes);
        return model;
    case CardRow::StopInput:
        model.summary = stopbut(*bytes);
        return model;
    case CardRow::Fan:
        model.summary = data13(*bytes);
        return model;
    case CardRow::SerialSettings:
        model.summary = data19(*bytes);
        return model;
    case CardRow::AlarmHub:
        model.summary = data20(*bytes);
        return model;
    case CardRow::Power:
        model.summary = data23(*bytes);
        return model;
    default:
        // Reached by the standard, latching, analog, DS18B20 and inverter rows. The index is known
        // to be valid here, so the empty result of oldwidget() cannot occur.
        return oldwidget(item, *bytes, templateIndex);
    }
}
