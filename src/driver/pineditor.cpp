/*
 * Turns an item's byte record into labelled rows for the pin editor and turns a chosen option text
 * back into a stored byte. One static table drives both directions: a row names its kinds, its
 * byte position, how the byte is read, which options it offers and how a choice is written. The
 * caller opens a working copy with openWorkingCopy, draws what pinEditorRows returns, and passes a
 * row's id with the chosen text to applyPinChoice. Reading goes through shownText and then
 * selectorsShown; writing goes through selectors and then writtenValue. No state is kept between
 * calls beyond the constant tables, so the caller holds the working copy and replaces it with each
 * result.
 */
#include "pineditor.h"

#include "bytelayout.h"
#include "pinrules.h"
#include "valuetexts.h"

#include <algorithm>
#include <charconv>

namespace {

namespace vt = valuetext;

// How a row reads its position.
enum class Shows {
    Number,         // the number; 200 reads as "none"
    Level,          // 0 "Active_HIGH", anything else "Active_LOW"
    SerialOrNumber, // 210 "Serial"
    FanNone,        // 55 "none"
    NtcResistor,    // the number times 500
    FalseIfZero,    // 0 "false", anything else "true"
    TrueIfOne,      // 1 "true", anything else "false"
    InputType,      // 0 "Push", anything else "Switch"
    Signal,         // 42 "rf", anything else "ir"
    Gprs,           // 0 "Disactive", anything else "active"
};

// How a row turns the converted choice into the value it stores.
enum class Writes {
    Number,         // the decimal number, 0 to 255
    SerialOrNumber, // "Serial" 210, else the number
    FanNone,        // "200" (chosen "none") 55, else the number
    NtcResistor,    // the number divided by 500, at most 50
    YesNo,          // "true" 1, "false" 0
    Count,          // the number kept within 1 to 8
    Signal,         // "rf" 42, "ir" 0
    Gprs,           // "Disactive" 0, anything else 1
};

// No byte has the value -1, so it cannot be mistaken for a real mode.
constexpr int anyMode = -1;

// The last three fields have to agree: an option text, once passed through selectors, must be one
// that `writes` accepts, or choosing it changes nothing. Level options work with Writes::Number
// because selectors turns them into "1" and "0"; "true" and "false" pass through selectors
// unchanged and therefore need Writes::YesNo. The label is a view, so it must point at text that
// outlives the table, such as a literal.
struct PinRowSpec {
    std::vector<int> kinds;
    int analogMode; // the analog sensor mode (byte 4) the row belongs to, or anyMode
    std::string_view label;
    std::size_t position;
    Shows shows;
    PinOptions options;
    Writes writes;
};

const std::vector<int> switchKinds{kind::relay, kind::rgb, kind::dimmer, kind::acDimmer};
// Differs from switchKinds by the port-expander kind alone. That kind takes its output and input
// from the expander lists and so has its own rows for them, while it shares the level, input type
// and LED rows.
const std::vector<int> switchAndPcfKinds{kind::relay, kind::rgb, kind::dimmer, kind::acDimmer,
                                         kind::digitalPcf};

// Every row of every kind; a kind's rows are those naming it, in this order.
const std::vector<PinRowSpec> &pinRowTable()
{
    using P = PinOptions;
    // A row's index in this table is its rowId, so inserting or moving a row renumbers those after
    // it; ids are good for the running program and should not be stored. The positions used are 1
    // to 6, and the analog sensor's rows leave byte 4 alone. A choice therefore never changes the
    // kind or the mode, and the set of rows stays the same while a record is edited.
    static const std::vector<PinRowSpec> table{
        {{kind::dht}, anyMode, "Pin Output", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::dht}, anyMode, "type", 4, Shows::Number, P::Dht, Writes::Number},

        {{kind::analogSensor}, analogmode::voltage, "Pin Analog Input", 2, Shows::Number, P::Analog, Writes::Number},
        {{kind::analogSensor}, analogmode::voltage, "RES (Analog pin -GND)", 1, Shows::Number, P::Resistor, Writes::Number},
        {{kind::analogSensor}, analogmode::voltage, "RES (Source-Analog pin )", 3, Shows::Number, P::Resistor, Writes::Number},
        {{kind::analogSensor}, analogmode::percentage, "Pin Analog Input", 2, Shows::Number, P::Analog, Writes::Number},
        {{kind::analogSensor}, analogmode::percentage, "Reverse", 1, Shows::FalseIfZero, P::FalseTrue, Writes::YesNo},
        {{kind::analogSensor}, analogmode::ntc, "Pin Analog Input", 2, Shows::Number, P::Analog, Writes::Number},
        {{kind::analogSensor}, analogmode::ntc, "Resistor Value", 3, Shows::NtcResistor, P::SeriesResistor, Writes::NtcResistor},

        {{kind::wifiLed}, anyMode, "Pin Output", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::wifiLed}, anyMode, "State", 1, Shows::Number, P::WifiState, Writes::Number},
        {{kind::wifiLed}, anyMode, "loop state", 3, Shows::TrueIfOne, P::TrueFalse, Writes::YesNo},
        {{kind::wifiLed}, anyMode, "LED WIFI FAIL Blink", 4, Shows::TrueIfOne, P::TrueFalse, Writes::YesNo},

        {{kind::pairingButton}, anyMode, "Pin Output", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::pairingButton}, anyMode, "PULL UP||DOWN", 1, Shows::Level, P::Level, Writes::Number},

        {{kind::ds18b20}, anyMode, "Input:", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::ds18b20}, anyMode, "Count:", 1, Shows::Number, P::Count, Writes::Count},

        {{kind::contact}, anyMode, "Pin Output", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::contact}, anyMode, "Pull Up OR Down For Input", 1, Shows::Level, P::Level, Writes::Number},

        // Outputs with a local input and an indicator LED; a record without byte 6 reads
        // "Active_HIGH" there.
        {switchAndPcfKinds, anyMode, "HIGH OR LOW", 6, Shows::Level, P::Level, Writes::Number},
        {{kind::relay, kind::dimmer}, anyMode, "Pin Output", 2, Shows::SerialOrNumber, P::OutputOrSerial, Writes::SerialOrNumber},
        {{kind::rgb, kind::acDimmer}, anyMode, "Pin Output", 2, Shows::SerialOrNumber, P::Output, Writes::SerialOrNumber},
        {{kind::digitalPcf}, anyMode, "Pin Output", 2, Shows::SerialOrNumber, P::ExpanderPin, Writes::Number},
        {switchAndPcfKinds, anyMode, "Pull Up OR Down For Input", 1, Shows::Level, P::Level, Writes::Number},
        {switchKinds, anyMode, "Input", 3, Shows::Number, P::Input, Writes::Number},
        {{kind::digitalPcf}, anyMode, "Input", 3, Shows::Number, P::ExpanderInput, Writes::Number},
        {switchAndPcfKinds, anyMode, "Input type", 4, Shows::InputType, P::InputType, Writes::Number},
        {switchAndPcfKinds, anyMode, "LED", 5, Shows::Number, P::Input, Writes::Number},

        {{kind::fan}, anyMode, "Out 1", 1, Shows::Number, P::Output, Writes::Number},
        {{kind::fan}, anyMode, "Out 2", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::fan}, anyMode, "Out 3", 3, Shows::Number, P::Output, Writes::Number},
        {{kind::fan}, anyMode, "HIGH OR LOW", 6, Shows::Level, P::Level, Writes::Number},
        {{kind::fan}, anyMode, "analog pin control", 5, Shows::FanNone, P::AnalogOrNone, Writes::FanNone},

        {{kind::threeInput}, anyMode, "IN 1", 1, Shows::Number, P::Output, Writes::Number},
        {{kind::threeInput}, anyMode, "IN 2", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::threeInput}, anyMode, "IN 3", 3, Shows::Number, P::Output, Writes::Number},
        {{kind::threeInput}, anyMode, "ACTIVE_HIGH OR ACTIVE_LOW", 4, Shows::Level, P::Level, Writes::Number},

        {{kind::remote}, anyMode, "Pin Output", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::remote}, anyMode, "type:", 3, Shows::Signal, P::Signal, Writes::Signal},

        {{kind::irHub}, anyMode, "Transmitter Pin", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::irHub}, anyMode, "Receiver Pin", 3, Shows::Number, P::Input, Writes::Number},

        {{kind::stopInput}, anyMode, "Input:", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::stopInput}, anyMode, "Pull Up OR Down For Input", 1, Shows::Level, P::Level, Writes::Number},
        {{kind::stopInput}, anyMode, "Gpio Stop 1:", 3, Shows::Number, P::Output, Writes::Number},
        {{kind::stopInput}, anyMode, "Gpio Stop 2:", 4, Shows::Number, P::Output, Writes::Number},

        {{kind::serialSettings}, anyMode, "TX:", 5, Shows::Number, P::Output, Writes::Number},
        {{kind::serialSettings}, anyMode, "RX:", 4, Shows::Number, P::Output, Writes::Number},
        {{kind::serialSettings}, anyMode, "RS485 Pin:", 6, Shows::Number, P::Input, Writes::Number},

        {{kind::inverter}, anyMode, "TX:", 5, Shows::Number, P::Output, Writes::Number},
        {{kind::inverter}, anyMode, "RX:", 4, Shows::Number, P::Output, Writes::Number},

        {{kind::alarmHub}, anyMode, "GPRS:", 1, Shows::Gprs, P::Gprs, Writes::Gprs},

        {{kind::latching}, anyMode, "Out1:", 1, Shows::Number, P::Output, Writes::Number},
        {{kind::latching}, anyMode, "Out2:", 2, Shows::Number, P::Output, Writes::Number},
        {{kind::latching}, anyMode, "HIGH OR LOW", 3, Shows::Level, P::Level, Writes::Number},
        {{kind::latching}, anyMode, "IN 1:", 4, Shows::Number, P::Output, Writes::Number},
        {{kind::latching}, anyMode, "IN 2:", 5, Shows::Number, P::Output, Writes::Number},
        {{kind::latching}, anyMode, "Stop:", 6, Shows::Number, P::Output, Writes::Number},
    };
    return table;
}

// The analog sensor's rows depend on its mode (byte 4); every other kind ignores it.
bool rowBelongsTo(const PinRowSpec &row, const ItemBytes &bytes)
{
    // An empty record has no kind code to read. This check also protects shownLabelOf, which reads
    // the kind without checking and is called after a row has been accepted here.
    if (bytes.empty())
        return false;
    const int kindCode = bytes[pos::kind];
    if (std::find(row.kinds.begin(), row.kinds.end(), kindCode) == row.kinds.end())
        return false;
    // The mode is compared for rows that name one. An analog sensor whose byte 4 matches none of
    // the three modes gets no rows at all.
    return row.analogMode == anyMode || byteAt(bytes, 4) == row.analogMode;
}

// The list starts at 0, so the last entry is (count - 1) * step: 101 entries in steps of 500 end
// at 50000. The count must not be negative, because it is cast to an unsigned size for the
// reservation.
PinList numberTexts(int count, int step)
{
    PinList texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        texts.push_back(std::to_string(n * step));
    return texts;
}

PinList withEntry(PinList list, std::string_view entry)
{
    list.emplace_back(entry);
    return list;
}

// A plain decimal number (digits only); nothing for other text or one too large to matter.
std::optional<long> decimal(std::string_view text)
{
    // Nine digits at most, 999999999, fit even a 32-bit long.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so comparing ptr with end is what
    // rejects "12a". Option texts that carry a risk note, such as "34 (input only)", are refused
    // as well: the caller has to pass the plain option text.
    if (ec != std::errc{} || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

// Out-of-range numbers are refused, not clamped: "255" is accepted, while "256" gives nothing and
// leaves the record as it was.
std::optional<int> byteValue(std::string_view text)
{
    const auto value = decimal(text);
    if (!value || *value > 255)
        return std::nullopt;
    return static_cast<int>(*value);
}

// Gives the first reading of the byte. A plain 200 still comes out as "200" here; pinEditorRows
// passes the result through selectorsShown, which makes it "none".
std::string shownText(Shows shows, int value)
{
    switch (shows) {
    case Shows::Number:
        return std::to_string(value);
    case Shows::Level:
        return std::string(value == activeHigh ? vt::activeHigh : vt::activeLow);
    case Shows::SerialOrNumber:
        return value == serialOutput ? std::string(vt::serialOutput) : std::to_string(value);
    // The fan's analog pin marks "no pin" with 55 instead of 200, so it is translated here, before
    // selectorsShown, which knows only 200.
    case Shows::FanNone:
        return value == fanNoAnalogPin ? std::string(noPinText) : std::to_string(value);
    case Shows::NtcResistor:
        // A stored 20 reads as "10000".
        return std::to_string(value * ntcResistorStep);
    case Shows::FalseIfZero:
        return std::string(value == 0 ? vt::no : vt::yes);
    case Shows::TrueIfOne:
        return std::string(value == 1 ? vt::yes : vt::no);
    case Shows::InputType:
        return std::string(value == inputPush ? vt::push : vt::switchInput);
    case Shows::Signal:
        return std::string(value == remoteRf ? vt::rf : vt::ir);
    case Shows::Gprs:
        return std::string(value == 0 ? vt::gprsOff : vt::gprsOn);
    }
    return {};
}

// These limits serve both writtenValue and pinOptionList, which keeps the options offered in step
// with the values that can be stored.
constexpr int maxNtcStep = 50;
constexpr int minSensorCount = 1;
constexpr int maxSensorCount = 8;

// Expects text that has already been through selectors. A result always fits a byte; an empty
// result means the text was refused and applyPinChoice must leave the record alone.
std::optional<int> writtenValue(Writes writes, std::string_view text)
{
    switch (writes) {
    case Writes::Number:
        return byteValue(text);
    case Writes::SerialOrNumber:
        return text == vt::serialOutput ? std::optional<int>(serialOutput) : byteValue(text);
    case Writes::FanNone:
        // By now "none" has become "200", so the comparison is with that number. Going on to
        // byteValue would store 200 instead of the fan's own marker 55.
        return text == std::to_string(noPin) ? std::optional<int>(fanNoAnalogPin) : byteValue(text);
    case Writes::NtcResistor:
        // The division drops the remainder and the result is capped: "10000" gives 20, "10400"
        // also gives 20, and "30000" gives 60, which is stored as 50 and reads back as "25000".
        if (const auto ohms = decimal(text))
            return static_cast<int>(std::min<long>(*ohms / ntcResistorStep, maxNtcStep));
        return std::nullopt;
    case Writes::YesNo:
        if (text == vt::yes)
            return 1;
        if (text == vt::no)
            return 0;
        return std::nullopt;
    case Writes::Count:
        // Numbers outside the range are pulled to the nearest limit: "0" stores 1 and "12" stores
        // 8. Text that is not a number is still refused.
        if (const auto count = decimal(text))
            return static_cast<int>(std::clamp<long>(*count, minSensorCount, maxSensorCount));
        return std::nullopt;
    case Writes::Signal:
        if (text == vt::rf)
            return remoteRf;
        if (text == vt::ir)
            return remoteIr;
        return std::nullopt;
    case Writes::Gprs:
        // Unlike the other conversions this one never refuses: even an unknown text stores 1.
        return text == vt::gprsOff ? 0 : 1;
    }
    return std::nullopt;
}

// A list made for another chip can hold a pin this chip lacks; the box says so rather than
// show it as if it were one of the options.
std::string shownLabelOf(const std::string &shown, const ItemBytes &working, std::size_t position,
                         std::string_view chip)
{
    // The result is null for positions that hold no chip pin, such as a level or a type, so it has
    // to be tested before it is dereferenced below.
    const ChipPinPosition *where = chipPinPosition(working[pos::kind], position);
    const int value = byteAt(working, position);
    // Markers such as 200, or 210 on a relay's output, are not pins and get no mark. chipHasPin
    // answers true for a chip it does not know, so nothing is marked there either.
    if (!where || !holdsChipPin(*where, value) || chipHasPin(chip, value))
        return shown;
    return shown + " (" + absentPinMark(chip) + ")";
}

} // namespace

PinList generateResistorValues()
{
    return numberTexts(101, 1);
}

// Reaches 50000, twice what the NTC byte can store; pinOptionList shortens it before offering it.
PinList generateResistorValuesres()
{
    return numberTexts(101, ntcResistorStep);
}

// The order matters for display alone, because a choice comes back as text and not as an index.
// "Active_LOW" stands first in its list although it stores 1.
PinList pinOptionList(PinOptions which, std::string_view chip)
{
    switch (which) {
    case PinOptions::Level:
        return {std::string(vt::activeLow), std::string(vt::activeHigh)};
    case PinOptions::InputType:
        return {std::string(vt::switchInput), std::string(vt::push)};
    case PinOptions::WifiState:
        return {std::string(vt::wifiOn), std::string(vt::wifiOff)};
    case PinOptions::Dht:
        return {std::string(vt::dht11), std::string(vt::dht22), std::string(vt::dht21)};
    case PinOptions::Resistor:
        return generateResistorValues();
    case PinOptions::SeriesResistor: {
        // Byte 3 holds at most 50 steps of 500: larger values would be stored as 25000.
        PinList stored = generateResistorValuesres();
        // Step 0 counts as an entry, so steps 0 to 50 make 51 texts.
        stored.resize(maxNtcStep + 1);
        return stored;
    }
    case PinOptions::FalseTrue:
        return {std::string(vt::no), std::string(vt::yes)};
    case PinOptions::TrueFalse:
        return {std::string(vt::yes), std::string(vt::no)};
    case PinOptions::Count: {
        PinList counts;
        for (int n = minSensorCount; n <= maxSensorCount; ++n)
            counts.push_back(std::to_string(n));
        return counts;
    }
    case PinOptions::Signal:
        return {std::string(vt::rf), std::string(vt::ir)};
    case PinOptions::Gprs:
        return {std::string(vt::gprsOff), std::string(vt::gprsOn)};
    case PinOptions::Output:
        return gettype(pinlist::output, chip);
    case PinOptions::OutputOrSerial:
        return withEntry(gettype(pinlist::output, chip), vt::serialOutput);
    case PinOptions::Input:
        return gettype(pinlist::input, chip);
    case PinOptions::Analog:
        return gettype(pinlist::analog, chip);
    case PinOptions::AnalogOrNone:
        return withEntry(gettype(pinlist::analog, chip), noPinText);
    case PinOptions::ExpanderPin:
        return expanderPinList();
    case PinOptions::ExpanderInput:
        return expanderInputList();
    }
    return {};
}

std::string selectorsShown(std::string_view valueText)
{
    // Used on current values and on options alike, so that "no pin" reads the same in both and the
    // current value can match an option. selectors undoes it by turning "none" back into "200".
    return valueText == std::to_string(noPin) ? std::string(noPinText) : std::string(valueText);
}

// Matches exact text, including case. Texts not in the table, such as "5", "Serial", "true" or
// "rf", pass through unchanged and are interpreted by writtenValue according to the row.
std::string selectors(std::string_view chosenText)
{
    struct Conversion {
        std::string_view chosen;
        std::string_view passed;
    };
    static const Conversion conversions[] = {
        {noPinText, "200"},
        {vt::activeLow, "1"}, {vt::switchInput, "1"}, {vt::wifiOn, "1"},
        {vt::activeHigh, "0"}, {vt::push, "0"}, {vt::wifiOff, "0"},
        {vt::dht11, "11"}, {vt::dht21, "21"}, {vt::dht22, "22"},
    };
    for (const auto &conversion : conversions) {
        if (conversion.chosen == chosenText)
            return std::string(conversion.passed);
    }
    return std::string(chosenText);
}

std::optional<ItemBytes> openWorkingCopy(std::string_view dataHex)
{
    auto bytes = hexStringToList(dataHex);
    if (!bytes || bytes->empty())
        return std::nullopt;
    // Older records lack the last positions; the device reads them as zeros.
    if (bytes->size() < 6)
        bytes->insert(bytes->end(), 2, 0);
    return bytes;
}

PinEditorModel pinEditorRows(const ItemBytes &working, std::string_view chip)
{
    PinEditorModel model{std::string(pinEditorTitle), {}};
    const auto &table = pinRowTable();
    // The loop counts by index because the index becomes the row's id, and it runs in table order,
    // which is the order in which the rows appear.
    for (std::size_t id = 0; id < table.size(); ++id) {
        const PinRowSpec &row = table[id];
        if (!rowBelongsTo(row, working))
            continue;
        PinEditorRow shown;
        shown.label = std::string(row.label);
        shown.shown = selectorsShown(shownText(row.shows, byteAt(working, row.position)));
        shown.shownLabel = shownLabelOf(shown.shown, working, row.position, chip);
        for (const auto &option : pinOptionList(row.options, chip))
            shown.options.push_back(selectorsShown(option));
        shown.rowId = static_cast<int>(id);
        shown.position = row.position;
        model.rows.push_back(std::move(shown));
    }
    return model;
}

ItemBytes applyPinChoice(ItemBytes working, int rowId, std::string_view chosenOptionText)
{
    const auto &table = pinRowTable();
    // Also refuses -1, the id of a PinEditorRow that was never filled in.
    if (rowId < 0 || static_cast<std::size_t>(rowId) >= table.size())
        return working;
    const PinRowSpec &row = table[static_cast<std::size_t>(rowId)];
    // An id is valid across the whole table, so one kept from another item could name a row of a
    // different kind; writing it would overwrite a byte that means something else in this record.
    if (!rowBelongsTo(row, working))
        return working;
    const auto value = writtenValue(row.writes, selectors(chosenOptionText));
    if (!value)
        return working;
    // Comes after the checks, so a refused choice does not lengthen the record either. Writing
    // position 6 of a six-value record makes it seven values long.
    if (working.size() <= row.position)
        working.resize(row.position + 1, 0);
    working[row.position] = *value;
    return working;
}
