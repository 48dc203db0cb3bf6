// ports: the serial ports of the computer, as the port drop-down lists them.
#include "command.h"
#include "qtserialport.h"
#include "terminaltext.h"

#include <iostream>

namespace cmd_ports {

// A null optional and an empty list are two different outcomes. Null means the provider could not
// read the ports and ends with failure, while an empty list prints nothing and ends with ok, so a
// script can tell them apart by the exit status.
int run(const std::vector<std::string> &args)
{
    if (!args.empty()) {
        std::cerr << "ports: takes no arguments\nusage: daz-uvezer-cli ports\n";
        return cliexit::usage;
    }
    const std::optional<QStringList> names = QtSerialPortProvider().portNames();
    if (!names) {
        std::cerr << "ports: the list of serial ports cannot be read\n";
        return cliexit::failure;
    }
    // Only the names go to stdout and every complaint above goes to stderr, so a pipe never
    // receives a message as a port name.
    for (const QString &name : *names)
        std::cout << terminalText(name.toStdString()) << "\n";
    return cliexit::ok;
}

const bool registered = registerCliCommand({
    "ports",
    "ports",
    "Lists the serial ports of the computer, one name per line (on Linux the device paths), as\n"
    "the port drop-down offers them. No ports: no lines, exit status 0. Takes no options.",
    "the list of serial ports cannot be read",
    run,
});

} // namespace cmd_ports
