#pragma once
// Shared pieces of the device commands (simulate, ports, identify, flash, upload).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ConfigState;
enum class PortOpenError;

namespace devicecli {

// "--name value" options and "--flag" switches; anything else is a usage error, reported
// on stderr under the command's name.
struct Options {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    std::optional<std::string> value(const std::string &name) const;
    bool flag(const std::string &name) const { return flags.count(name) > 0; }
};
std::optional<Options> parseOptions(const std::string &command, const std::vector<std::string> &args,
                                    const std::set<std::string> &valueNames, const std::set<std::string> &flagNames);

// A number of seconds > 0, such as "5" or "0.5".
std::optional<double> parseSeconds(const std::string &text);

// The program's diagnostic log stays off stderr, which carries the command's own errors;
// QT_LOGGING_RULES still turns it on.
void quietDiagnostics();
// --verbose: the diagnostic log (each message sent, each reply taken) goes to stderr.
void showDiagnostics(const Options &options);

// Why a port did not open and what to do about it, for the commands' error lines.
std::string cannotOpenPort(const std::string &port, PortOpenError error);

// {"ct":...,"deviceid":...,"macaddress":...,"devicekey":...} on one line of stdout.
void printIdentity(const ConfigState &state);

} // namespace devicecli
