/*
 * Gives the device commands their common handling of options, diagnostics, port errors and
 * identity output. parseOptions builds the option list for commandline::parse and reports a fault
 * itself, so a caller that gets none has only to return the usage status. cannotOpenPort just
 * builds its text, while printIdentity writes to standard output.
 */
#include "devicecli.h"

#include "devicelink.h"
#include "diagnosticlog.h"
#include "itemsjson.h"
#include "porttexts.h"
#include "terminaltext.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <iostream>

namespace devicecli {

// `repeatable` is consulted for options with a value only; a name in it that is not in valueNames
// has no effect.
std::optional<Options> parseOptions(const std::string &command, const std::vector<std::string> &args,
                                    const std::set<std::string> &valueNames, const std::set<std::string> &flagNames,
                                    const std::set<std::string> &repeatable, bool takesWords)
{
    std::vector<commandline::Option> known;
    for (const std::string &name : valueNames)
        known.push_back({name, true, repeatable.count(name) > 0});
    // Switches are repeatable here without being asked for, because "--json --json" can mean only
    // one thing.
    for (const std::string &name : flagNames)
        known.push_back({name, false, true});
    auto parsed = commandline::parse(args, known, takesWords);
    if (parsed.fault) {
        std::cerr << command << ": " << terminalText(commandline::faultText(*parsed.fault, commandline::Wording::device))
                  << "\nRun daz-uvezer-cli " << command << " --help for its usage.\n";
        return std::nullopt;
    }
    return std::move(parsed.options);
}

std::optional<double> parseSeconds(const std::string &text)
{
    double seconds = 0;
    // from_chars ignores the locale and skips no leading space, so the decimal sign is a point
    // everywhere. It stops at the first character it cannot use: for "5s" the end falls short of
    // the text and the value is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars also accepts "inf" and "nan", and nan would pass both range tests, hence
    // isfinite. The range excludes 0 and includes a full day: 0.5 and 86400 pass, 86401 does not.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0
        || seconds > 24 * 3600)
        return std::nullopt;
    return seconds;
}

void quietDiagnostics()
{
    // Setting filter rules replaces those set this way before, so this belongs at the start of a
    // command.
    QLoggingCategory::setFilterRules(QStringLiteral("daz.*=false"));
}

void showDiagnostics(const Options &options)
{
    if (options.flag("--verbose"))
        diagnosticlog::show();
}

std::string cannotOpenPort(const std::string &port, PortOpenError error)
{
    const std::string start = "cannot open " + port + ": ";
    switch (error) {
    case PortOpenError::notFound:
        return start + "no such port; check the cable and the port name (daz-uvezer-cli ports lists them)";
    case PortOpenError::permission:
        return start + "permission denied; " + porttext::dialoutHint.toStdString();
    case PortOpenError::busy:
        return start + porttext::inUseByAnotherProgram.toStdString() + "; close that program and try again";
    // With no particular cause known, the text falls through to the one below, which lists
    // everything worth checking.
    case PortOpenError::none:
    case PortOpenError::other:
        break;
    }
    return start + "check the cable, the port name (daz-uvezer-cli ports lists them), that no other program"
                   " uses the port and that you may use it (" + porttext::dialoutHint.toStdString() + ")";
}

void printIdentity(const LinkedDevice &device)
{
    // The ordered type prints the fields in the order they are set here.
    nlohmann::ordered_json identity;
    identity["ct"] = device.ctype.toStdString();
    identity["deviceid"] = device.deviceid.toStdString();
    identity["macaddress"] = device.macaddress.toStdString();
    identity["devicekey"] = device.devicekey.toStdString();
    // The flush puts the line out at once, even into a pipe while the command goes on.
    std::cout << terminalJson(compactJson(identity)) << std::endl;
}

} // namespace devicecli
