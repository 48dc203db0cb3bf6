// simulate: a virtual device on a pseudo-terminal, for trying the program without hardware.
#include "command.h"
#include "devicecli.h"
#include "devicesimulator.h"
#include "stopsignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>

namespace cmd_simulate {

// Replaces an old link, never a file that is not a link.
bool makeLink(const QString &link, const QString &target)
{
    // The link test has to come first: exists() follows a link, so it is false for one whose
    // terminal is gone, and such a leftover would then not be removed.
    const QFileInfo info(link);
    if (info.isSymLink())
        QFile::remove(link);
    else if (info.exists())
        return false;
    // Making the link fails while something still has that name, so a removal that did not work
    // shows up here as false.
    return QFile::link(target, link);
}

// Checks the options, starts the simulator, makes the link, sets up the signals, prints the path
// and then stays in the event loop until a signal ends it. The link can only be made after the
// start, because it needs the terminal's path.
int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics();
    const auto options = devicecli::parseOptions("simulate", args,
                                                 {"--link", "--chip", "--id", "--mac", "--key", "--chunk", "--record"},
                                                 {"--silent", "--boot-chatter", "--twice"});
    if (!options)
        return cliexit::usage;
    SimulatedDevice device;
    // The fallback is the value the device already has, so the defaults for chip, id and MAC are
    // those of SimulatedDevice and are not repeated here. The help text below states them and has
    // to be kept in step.
    const auto text = [&](const char *name, const QString &fallback) {
        const auto value = options->value(name);
        return value ? QString::fromStdString(*value) : fallback;
    };
    device.chip = text("--chip", device.chip);
    device.id = text("--id", device.id);
    device.mac = text("--mac", device.mac);
    // Set only when given, without a fallback, so the member otherwise stays as SimulatedDevice
    // made it. An empty KEY still counts as given.
    if (const auto key = options->value("--key"))
        device.key = QString::fromStdString(*key);
    device.recordFile = text("--record", QString());
    device.silent = options->flag("--silent");
    device.bootChatter = options->flag("--boot-chatter");
    device.twice = options->flag("--twice");
    bool chunkOk = true;
    // toInt gives 0 for text it cannot read, which would look like the default, so the flag has to
    // be checked too. "20" gives 20, "20x" fails the flag, and "-5" is read but refused as
    // negative.
    device.chunk = text("--chunk", QStringLiteral("0")).toInt(&chunkOk);
    if (!chunkOk || device.chunk < 0) {
        std::cerr << "simulate: --chunk takes a number of bytes\n";
        return cliexit::usage;
    }

    DeviceSimulator simulator(device);
    QString error;
    if (!simulator.start(&error)) {
        std::cerr << "simulate: " << error.toStdString() << "\n";
        return cliexit::failure;
    }
    // An empty path, whether left out or given as such, means no link is made or removed.
    const QString link = text("--link", QString());
    if (!link.isEmpty() && !makeLink(link, simulator.portPath())) {
        std::cerr << "simulate: cannot make the link " << link.toStdString()
                  << "; give a PATH in a writable folder that is not an existing file\n";
        return cliexit::failure;
    }
    // SIGTERM and SIGINT end the event loop, so the link is removed and the terminal closed.
    const StopSignals stop([] { QCoreApplication::quit(); });
    // `stop` is a local of run and so lives through the event loop below; it must not be moved
    // into a smaller scope.
    if (!stop.watching()) {
        std::cerr << "simulate: cannot watch for signals\n";
        return cliexit::failure;
    }
    // Printed only once the link and the signal handling are in place, so a script that waits for
    // this line can use either path and stop the program at once. The flush is needed because exec
    // does not return until the end, and a pipe would hold the line back.
    std::cout << simulator.portPath().toStdString() << std::endl;
    const int code = QCoreApplication::exec();
    if (!link.isEmpty())
        QFile::remove(link);
    // quit() ends the loop with 0, so a stop by signal counts as success.
    return code == 0 ? cliexit::ok : cliexit::failure;
}

// Initialising this constant at start-up is what registers the command; the value itself is not
// read in this file.
const bool registered = registerCliCommand({
    "simulate",
    "simulate [--link PATH] [--chip CHIP] [--id ID] [--mac MAC] [--key KEY] [--chunk N] [--boot-chatter] [--twice] [--silent] [--record FILE]",
    "Runs a virtual device on a pseudo-terminal until SIGTERM or SIGINT, for trying the program\n"
    "without hardware. Prints the terminal's path on the first line. Answers {\"type\":\"getkey\"}\n"
    "with {\"event\":\"getkey\",\"ct\":CHIP,\"key\":HEX} (HEX: lowercase hex of the UTF-8 of ID-MAC) and\n"
    "{\"type\":\"debug\",...} with {\"event\":\"configdone\"}.\n"
    "  --link PATH    make PATH a symbolic link to the terminal (an existing link is replaced,\n"
    "                 any other file is left alone and is an error)\n"
    "  --chip CHIP    the chip type reported (default ESP32)\n"
    "  --id ID        the device id (default 1937840)\n"
    "  --mac MAC      the MAC address (default 24:0A:C4:1D:7E:50)\n"
    "  --key KEY      send KEY as the key instead of the hex of ID-MAC (a key that cannot\n"
    "                 be read, say)\n"
    "  --chunk N      send each answer in blocks of N bytes a few ms apart (default 0: whole)\n"
    "  --boot-chatter before the first answer, print the boot ROM's lines as an ESP8266 does\n"
    "                 after a reset (some hold braces)\n"
    "  --twice        send every answer twice in a row, in one write (two replies in one block)\n"
    "  --silent       never answer\n"
    "  --record FILE  append every message received to FILE, one per line",
    "the pseudo-terminal, the link or the signal handling cannot be set up",
    run,
});

} // namespace cmd_simulate
