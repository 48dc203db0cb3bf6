// identify: connects to a device as the Connect button does and prints what it reports.
#include "command.h"
#include "appsettings.h"
#include "devicecli.h"
#include "devicelink.h"
#include "qtserialport.h"
#include "terminaltext.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <iostream>

namespace cmd_identify {

// Opens the port, then waits in an event loop that either the device's key reply or the timer
// ends, and whichever comes first sets the exit status.
int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics();
    const auto options = devicecli::parseOptions("identify", args, {"--port", "--timeout"}, {"--verbose"});
    if (!options)
        return cliexit::usage;
    devicecli::showDiagnostics(*options);
    const std::optional<std::string> port = options->value("--port");
    // The default goes through the same parser as a typed value, so an empty result can only mean
    // a --timeout that was given and could not be read.
    const std::optional<double> timeout = devicecli::parseSeconds(options->value("--timeout").value_or("5"));
    if (!port || !timeout) {
        std::cerr << "usage: daz-uvezer-cli identify --port PORT [--timeout SECONDS] [--verbose]\n";
        return cliexit::usage;
    }

    // Declared before the link, which reaches it through a pointer in services, so it is destroyed
    // after the link.
    QtSerialPortProvider ports;
    PlatformServices services;
    services.serial = &ports;
    DeviceLink link(services, AppSettings::load(services.preferences));
    link.connectTo(QString::fromStdString(*port));
    // Checked before the loop starts: with no open port no reply could come, and the user would
    // wait out the whole timeout for a less exact message.
    if (!link.linkOpen()) {
        std::cerr << "identify: " << terminalText(devicecli::cannotOpenPort(*port, link.portOpenError())) << "\n";
        return cliexit::failure;
    }

    QEventLoop loop;
    // Two replies may come in one block: the identity is printed once.
    bool printed = false;
    QObject::connect(&link, &DeviceLink::keyReplyTaken, &loop, [&] {
        if (printed)
            return;
        printed = true;
        devicecli::printIdentity(link.identity());
        loop.exit(cliexit::ok);
    });
    // Rounded up so that a tiny wait does not become zero: 0.5 s gives 500 ms, and 0.0004 s gives
    // 0.4, which becomes 1 ms. The time runs from here, after the port has been opened.
    QTimer::singleShot(static_cast<int>(std::ceil(*timeout * 1000)), &loop, [&] {
        std::cerr << "identify: no answer from the device on " << terminalText(*port) << " within " << *timeout
                  << " s; check that it is powered and runs its firmware, or give a longer --timeout\n";
        loop.exit(cliexit::failure);
    });
    const int code = loop.exec();
    link.closePort();
    return code;
}

// Registered as the program starts. The default of 5 in the help repeats the one in run, so change
// both together.
const bool registered = registerCliCommand({
    "identify",
    "identify --port PORT [--timeout SECONDS] [--verbose]",
    "Opens PORT as Connect does (74880 baud, 8N1, DTR and RTS low), asks the device for its key\n"
    "up to three times a second apart and prints {\"ct\",\"deviceid\",\"macaddress\",\"devicekey\"}\n"
    "as one line of JSON as soon as it answers.\n"
    "  --port PORT        the device's serial port (daz-uvezer-cli ports lists them)\n"
    "  --timeout SECONDS  how long to wait for the answer (default 5; fractions such as 0.5 too)\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "PORT cannot be opened, or the device does not answer within SECONDS",
    run,
});

} // namespace cmd_identify
