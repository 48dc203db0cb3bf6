#pragma once
// Shared pieces of the device commands (simulate, ports, identify, flash, upload).
#include "commandline.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

struct LinkedDevice;
enum class PortOpenError;

namespace devicecli {

// Reads a device command's arguments: "--name value" options (once each, or as often as
// given for those in `repeatable`), "--flag" switches (repeating one changes nothing) and,
// when `takesWords`, plain words. Anything else is a usage error, reported on stderr under
// the command's name, and gives no value.
using Options = commandline::Options;
std::optional<Options> parseOptions(const std::string &command, const std::vector<std::string> &args,
                                    const std::set<std::string> &valueNames, const std::set<std::string> &flagNames,
                                    const std::set<std::string> &repeatable = {}, bool takesWords = false);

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
void printIdentity(const LinkedDevice &device);

} // namespace devicecli
