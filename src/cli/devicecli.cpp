#include "devicecli.h"

#include "configstate.h"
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

std::optional<std::string> Options::value(const std::string &name) const
{
    const auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::optional<Options> parseOptions(const std::string &command, const std::vector<std::string> &args,
                                    const std::set<std::string> &valueNames, const std::set<std::string> &flagNames)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (flagNames.count(arg)) {
            options.flags.insert(arg);
        } else if (options.values.count(arg)) {
            // Which of two values was meant cannot be guessed.
            std::cerr << command << ": " << terminalText(arg) << " is given twice\nRun daz-uvezer-cli " << command
                      << " --help for its usage.\n";
            return std::nullopt;
        } else if (valueNames.count(arg) && i + 1 < args.size()) {
            options.values[arg] = args[++i];
        } else {
            std::cerr << command << ": " << (valueNames.count(arg) ? "missing value for " : "unknown argument ")
                      << terminalText(arg) << "\nRun daz-uvezer-cli " << command << " --help for its usage.\n";
            return std::nullopt;
        }
    }
    return options;
}

std::optional<double> parseSeconds(const std::string &text)
{
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0
        || seconds > 24 * 3600)
        return std::nullopt;
    return seconds;
}

void quietDiagnostics()
{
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
    case PortOpenError::none:
    case PortOpenError::other:
        break;
    }
    return start + "check the cable, the port name (daz-uvezer-cli ports lists them), that no other program"
                   " uses the port and that you may use it (" + porttext::dialoutHint.toStdString() + ")";
}

void printIdentity(const ConfigState &state)
{
    nlohmann::ordered_json identity;
    identity["ct"] = state.ctype().toStdString();
    identity["deviceid"] = state.deviceid().toStdString();
    identity["macaddress"] = state.macaddress().toStdString();
    identity["devicekey"] = state.devicekey().toStdString();
    std::cout << terminalJson(compactJson(identity)) << std::endl;
}

} // namespace devicecli
