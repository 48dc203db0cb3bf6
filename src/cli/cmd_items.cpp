// Item model commands: create an item, check a list, and show what an upload would send.
#include "command.h"

#include "addpin.h"
#include "atomicfile.h"
#include "commandline.h"
#include "digest.h"
#include "errorhandle.h"
#include "itemsfile.h"
#include "itemsjson.h"
#include "pinanalysis.h"
#include "cachehalper.h"
#include "terminaltext.h"
#include "widget.h"
#include "wholefile.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace cmd_items {

using json = nlohmann::ordered_json;

// Returns the usage status so that a caller can print and leave in one statement. The command name
// is printed as given, while the message, which may quote what the user typed, goes through
// terminalText.
int usageError(const std::string &command, const std::string &message)
{
    std::cerr << "daz-uvezer-cli " << command << ": " << terminalText(message) << "\n"
              << "Run daz-uvezer-cli " << command << " --help for its usage.\n";
    return cliexit::usage;
}

// The counterpart of usageError for arguments that were well formed but could not be carried out,
// hence no pointer to --help. Callers that need another status, such as runLint, ignore the
// returned one.
int failure(const std::string &command, const std::string &message)
{
    std::cerr << "daz-uvezer-cli " << command << ": " << terminalText(message) << "\n";
    return cliexit::failure;
}

// Reads ITEMS (a JSON array of items) or says on stderr why it cannot.
std::optional<ItemList> loadItems(const std::string &command, const std::string &path)
{
    // Just the message is settled here. The exit status is left to the caller, because lint
    // reports an unreadable list as a usage error while the other commands report a failure.
    std::string error;
    std::optional<ItemList> items = readItemsFile(path, ItemsFileFormat::json, &error);
    if (!items)
        failure(command, error);
    return items;
}

// Writes FILE whole or not at all, or says on stderr why it cannot.
bool writeOut(const std::string &command, const std::string &path, const std::string &text)
{
    // The path is added to the message here, so that with widget, which can write two files, the
    // user sees which one failed.
    QString error;
    if (writeFileAtomically(QString::fromStdString(path), QByteArray::fromStdString(text), &error))
        return true;
    failure(command, "cannot write " + path + ": " + error.toStdString());
    return false;
}

// Accepts a text only if all of it is one decimal int. "12" gives 12; "12x" stops at the x and is
// refused, as are "", "+5", " 5" and a number too large for int. "-3" is read as -3, so the range
// is for the caller to check.
std::optional<int> decimal(const std::string &text)
{
    int value = 0;
    // from_chars ignores the locale and reports overflow through ec, while end shows where reading
    // stopped; both have to be tested.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The command's options and its plain words, or no value after a usage error on stderr.
std::optional<commandline::Options> readArgs(const std::string &command, const std::vector<std::string> &args,
                                             const std::vector<std::string> &valueNames,
                                             const std::vector<std::string> &switchNames = {})
{
    auto parsed = commandline::parse(args, commandline::valued(valueNames) + commandline::switches(switchNames), true);
    // The usage error is printed here, so a caller that gets no value just returns the usage
    // status and adds no second message.
    if (parsed.fault) {
        usageError(command, commandline::faultText(*parsed.fault, commandline::Wording::items));
        return std::nullopt;
    }
    // The move is written out because options is a member of parsed, which a plain return would
    // copy.
    return std::move(parsed.options);
}

// Every way out is either ok or a usage error, which is why its registration below leaves the
// failure text empty.
int runNewItem(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("new-item", args, {"--chip"});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("new-item", "expects one KIND");
    // Two separate tests share one message: the word must be a number, and that number must be a
    // kind the catalogue offers. The second also guards createItem from codes such as -3 that
    // decimal lets through.
    const std::optional<int> kindCode = decimal(parsed->words[0]);
    if (!kindCode || !isCatalogueKind(*kindCode))
        return usageError("new-item", "\"" + parsed->words[0] + "\" is not a kind of the catalogue");
    // The default stands in only when --chip is absent. An explicit --chip "" stays empty, which
    // the help describes as no device known, so the chip is not held against the list that lint
    // uses.
    const std::string chip = parsed->value("--chip").value_or("ESP8266");
    // itemsToJson works on a list, so the single item is wrapped in one and element 0 taken out
    // again.
    std::cout << terminalJson(compactJson(itemsToJson({createItem(*kindCode, chip)})[0])) << "\n";
    return cliexit::ok;
}

// The answer is printed whether it is good or bad. The exit status comes from comparing its text
// with checkmessage::ok, so scripts can rely on the status and need not parse the message.
int runCheck(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("check", args, {});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("check", "expects one ITEMS file");
    const std::optional<ItemList> items = loadItems("check", parsed->words[0]);
    if (!items)
        return cliexit::failure;
    const std::string answer = errorchck(*items);
    // The answer names the items as the list has them.
    std::cout << terminalText(answer) << "\n";
    return answer == checkmessage::ok ? cliexit::ok : cliexit::failure;
}

// The comparison is exact, including upper and lower case. A new chip also has to be added to the
// usage error in runLint and to the help texts, which list the names by hand.
bool isSupportedChip(const std::string &chip)
{
    return chip == chips::esp8266 || chip == chips::esp32 || chip == chips::esp32c3 || chip == chips::esp32s3;
}

// The places (0-based) of the items whose pins cannot be read: their "data" is missing,
// empty or not hex. The pin analysis leaves them out, so lint names them itself.
std::vector<std::size_t> unreadableItems(const ItemList &items)
{
    // Filled in list order, so the places ascend, and runLint can compare the number of entries
    // with the list's size to learn whether anything is readable.
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string *data = items[i].find(itemkey::data);
        // Three cases meet here: missing data and text that is not hex both leave no value, while
        // empty data may decode to zero bytes, which the next test catches as well.
        const std::optional<ItemBytes> bytes = data ? hexStringToList(*data) : std::nullopt;
        if (!bytes || bytes->empty())
            places.push_back(i);
    }
    return places;
}

// Why an item's pins cannot be read: "its "data" is not hex".
std::string unreadableWhy(const ConfigItem &item)
{
    // Meant just for items that unreadableItems has picked: any text that is present and not empty
    // is called "not hex" without being decoded again. The null test must stay first, as the
    // second one follows the pointer.
    const std::string *data = item.find(itemkey::data);
    return !data ? "it has no \"data\"" : data->empty() ? "its \"data\" is empty" : "its \"data\" is not hex";
}

// "item 3 (Hall): its "data" is not hex, so its pins cannot be checked"
std::string unreadableReason(const ConfigItem &item, std::size_t place)
{
    // Places count from 0 inside the program and from 1 for the user, so place 2 is shown as "item
    // 3". The name follows in brackets only if the item has one that is not empty.
    std::string text = "item " + std::to_string(place + 1);
    if (const std::string name = item.value(itemkey::name); !name.empty())
        text += " (" + name + ")";
    return text + ": " + unreadableWhy(item) + ", so its pins cannot be checked";
}

// The three exit statuses tell a script apart what happened: ok for no findings, failure for
// findings that were printed, and usage when the list could not be examined at all.
int runLint(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("lint", args, {"--chip"});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("lint", "expects one ITEMS file");
    const std::string chip = parsed->value("--chip").value_or(std::string(chips::esp8266));
    if (!isSupportedChip(chip))
        return usageError("lint", "\"" + chip + "\" is not a chip type (ESP8266, ESP32, ESP32C3, ESP32S3)");
    const std::optional<ItemList> items = loadItems("lint", parsed->words[0]);
    // Not failure, as in the other commands, because for lint that status says that findings were
    // printed on stdout.
    if (!items)
        return cliexit::usage;
    const std::vector<std::size_t> unreadable = unreadableItems(*items);
    // With 3 items of which 3 are unreadable there is nothing to analyse and the command ends
    // here; with 2 of 3 it goes on, lists those two and analyses the third. An empty list has to
    // be let through: 0 equals 0, and front() needs an item.
    if (!items->empty() && unreadable.size() == items->size()) {
        failure("lint", parsed->words[0] + ": no item's pins can be read (item 1: " + unreadableWhy(items->front())
                            + ")");
        return cliexit::usage;
    }
    json findings = json::array();
    // These findings come before those of the pin analysis and carry no "pin" key, so a reader of
    // the output must not expect one in each object.
    for (const std::size_t place : unreadable) {
        json entry = json::object();
        entry["items"] = json::array({place + 1});
        entry["reason"] = unreadableReason((*items)[place], place);
        findings.push_back(std::move(entry));
    }
    for (const PinFinding &finding : analysePins(*items, chip)) {
        json entry = json::object();
        // The json type here is the ordered one, so the keys are printed in the order they are
        // assigned: pin, items, reason.
        entry["pin"] = finding.pin;
        entry["items"] = finding.items;
        entry["reason"] = finding.reason;
        findings.push_back(std::move(entry));
    }
    std::cout << terminalJson(compactJson(findings)) << "\n";
    return findings.empty() ? cliexit::ok : cliexit::failure;
}

// Builds the same kind of Generation as the widget command but prints just its deviceConfig part.
// Any error is reported before output begins, so stdout holds either the whole array or nothing.
int runDeviceConfig(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("device-config", args, {});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("device-config", "expects one ITEMS file");
    std::optional<ItemList> items = loadItems("device-config", parsed->words[0]);
    if (!items)
        return cliexit::failure;
    // The empty name and icon "5" are the same values runWidget falls back on when its options are
    // absent.
    const Generation generation = createwidget(*items, "", "5");
    if (generation.error)
        return failure("device-config", *generation.error);
    std::cout << terminalJson(compactJson(generation.deviceConfig)) << "\n";
    return cliexit::ok;
}

// Generates first and writes afterwards, so a list that cannot be described leaves existing output
// files untouched.
int runWidget(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("widget", args, {"--name", "--icon", "--items-out", "--out"}, {"--file-variant"});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("widget", "expects one ITEMS file");
    // Not const, because generating the description also gives the items in this list their "idc"
    // ids, which --items-out then saves.
    std::optional<ItemList> items = loadItems("widget", parsed->words[0]);
    if (!items)
        return cliexit::failure;
    // Only the presence of the switch is tested here, not the text behind it.
    const WidgetVariant variant = parsed->value("--file-variant") ? WidgetVariant::File : WidgetVariant::Online;
    const Generation generation = generateWidget(*items, parsed->value("--name").value_or(""),
                                                 parsed->value("--icon").value_or("5"), variant);
    if (generation.error)
        return failure("widget", *generation.error);
    // Must come after generateWidget, or the saved items would lack the ids the description refers
    // to. The two files are not written as a pair: if --out fails next, the items file has already
    // been replaced.
    if (const auto itemsOut = parsed->value("--items-out")) {
        if (!writeOut("widget", *itemsOut, compactJson(itemsToJson(*items))))
            return cliexit::failure;
    }
    // The file gets exactly the text the upload hashes and sends, without the line break a
    // terminal wants, so that hash FILE is the upload's hash.
    const std::string description = compactJson(generation.fullwidget);
    // With --out the description goes to the file alone and stdout stays empty; without it the
    // text is printed with a line break added.
    if (const auto out = parsed->value("--out")) {
        if (!writeOut("widget", *out, description))
            return cliexit::failure;
        return cliexit::ok;
    }
    std::cout << description << "\n";
    return cliexit::ok;
}

int runHash(const std::vector<std::string> &args)
{
    const auto parsed = readArgs("hash", args, {});
    if (!parsed)
        return cliexit::usage;
    if (parsed->words.size() != 1)
        return usageError("hash", "expects one FILE");
    std::string why;
    // The bytes are hashed exactly as they are in the file, so one line break more or less gives a
    // different hash. Redirected output of widget therefore hashes differently from a file written
    // with --out.
    const std::optional<std::string> text = readWholeFile(parsed->words[0], &why);
    if (!text)
        return failure("hash", why);
    std::cout << generateHash(*text) << "\n";
    return cliexit::ok;
}

// The fields go by position: name, usage line, help, what a failure status means, and the handler.
// This and the registrations below run as the program starts.
const bool registeredNewItem = registerCliCommand({
    "new-item", "new-item KIND [--chip CHIP]",
    "Prints the item a tap on catalogue kind KIND (its decimal code) creates, as compact JSON.\n"
    "  KIND         the kind's code in the catalogue (a code the catalogue does not offer is a\n"
    "               usage error)\n"
    "  --chip CHIP  the device's chip type: ESP8266 (default), ESP32, ESP32C3, ESP32S3, or \"\"\n"
    "               for no device known",
    "",
    runNewItem});

const bool registeredCheck = registerCliCommand({
    "check", "check ITEMS",
    "Runs the upload check over ITEMS and prints its answer: \"ok\" or the message Upload shows.\n"
    "  ITEMS  a file holding the JSON array of items, each an object of texts (\"data\", \"name\",\n"
    "         \"Icon\", \"Min\", \"Max\", \"Unit\", ...)",
    "the answer is not \"ok\", or ITEMS cannot be read or is not an item list",
    runCheck});

// The failure text mirrors the statuses runLint returns, including the usage status for unreadable
// input, so a change to either belongs in both.
const bool registeredLint = registerCliCommand({
    "lint", "lint ITEMS [--chip CHIP]",
    "Prints the pin findings of ITEMS as one line of JSON: an array of objects with \"pin\" (the\n"
    "GPIO number), \"items\" (the 1-based places of the items involved) and \"reason\", or [] when\n"
    "there are none. Findings: an item whose \"data\" cannot be read (missing, empty or not\n"
    "hex; this finding has no \"pin\"), a chip pin used twice, an output on an input-only pin,\n"
    "the chip's flash, USB or serial console pins, and boot pins held at a level that stops\n"
    "the boot.\n"
    "They are warnings: Upload still sends a list that passes the check.\n"
    "  ITEMS        a file holding the JSON array of items (see check --help)\n"
    "  --chip CHIP  the device's chip type: ESP8266 (default), ESP32, ESP32C3 or ESP32S3",
    "there are findings (printed); ITEMS that cannot be read, is not an item list, or\n"
    "holds no item whose \"data\" can be read is a usage error (2)",
    runLint});

const bool registeredDeviceConfig = registerCliCommand({
    "device-config", "device-config ITEMS",
    "Prints, as a JSON array, the item texts an upload of ITEMS sends to the device, in list\n"
    "order, each \"data\" exactly as stored. Items the device does not take are left out.\n"
    "  ITEMS  a file holding the JSON array of items (see check --help)",
    "ITEMS cannot be read, is not an item list, or an item cannot be turned into the\n"
    "configuration",
    runDeviceConfig});

// The defaults named in the help, an empty name and icon 5, are set separately in runWidget; keep
// the two in step.
const bool registeredWidget = registerCliCommand({
    "widget", "widget ITEMS [--file-variant] [--name NAME] [--icon N] [--items-out FILE] [--out FILE]",
    "Prints the compact app widget description of ITEMS, the one an upload registers.\n"
    "  ITEMS            a file holding the JSON array of items (see check --help)\n"
    "  --file-variant   print the description a widget file holds instead\n"
    "  --name NAME      the device name (default empty: the device type)\n"
    "  --icon N         the device icon's number (default 5)\n"
    "  --items-out FILE also write the items, with the \"idc\" ids the description gave them,\n"
    "                   to FILE as a JSON array\n"
    "  --out FILE       write the description to FILE instead of printing it: exactly the\n"
    "                   text whose hash the upload sends, with no line break after it",
    "ITEMS cannot be read or is not an item list, an item cannot be described, or a FILE\n"
    "cannot be written",
    runWidget});

const bool registeredHash = registerCliCommand({
    "hash", "hash FILE",
    "Prints the SHA-256 of FILE's bytes as 64 lowercase hex digits. The hash of a widget\n"
    "description is taken over its compact JSON text: for a file written by widget --out it\n"
    "is the hash the upload sends (the printed text has a line break after it that is not\n"
    "part of the description).",
    "FILE cannot be read",
    runHash});

} // namespace cmd_items
