// flash: runs the firmware flasher as Upload Firmware does, then identifies the restarted device.
#include "command.h"
#include "commands.h"
#include "configstate.h"
#include "devicecli.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "terminaltext.h"

#include <QEventLoop>
#include <QTimer>

#include <iostream>

namespace {

// How long the restarted device has to answer, after the reconnect.
constexpr int answerTimeoutMs = 5000;

int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics();
    const auto options = devicecli::parseOptions("flash", args, {"--port", "--baud"}, {"--erase", "--verbose"});
    if (options)
        devicecli::showDiagnostics(*options);
    const std::optional<std::string> port = options ? options->value("--port") : std::nullopt;
    if (!port) {
        std::cerr << "usage: daz-uvezer-cli flash --port PORT [--baud RATE] [--erase] [--verbose]\n";
        return cliexit::usage;
    }

    // The installation's settings apply: where the flasher is, how long the device restarts.
    SettingsPreferenceStore preferences;
    QtSerialPortProvider ports;
    QtProcessLauncher processes;
    PlatformServices services;
    services.serial = &ports;
    services.preferences = &preferences;
    services.processes = &processes;
    ConfigState state(services);
    state.initSerial();
    state.choosePort(QString::fromStdString(*port));
    state.setSelectedBaudRate(QString::fromStdString(options->value("--baud").value_or("115200")));
    state.setEraseFlash(options->flag("--erase"));

    QEventLoop loop;
    bool reset = false;
    bool reconnecting = false;
    const auto fail = [&](const std::string &message) {
        std::cerr << "flash: " << terminalText(message) << "\n";
        loop.exit(cliexit::failure);
    };
    QObject::connect(&Messages::instance(), &Messages::textChanged, &loop, [&](const QString &line) {
        std::cout << terminalText(line.toStdString()) << std::endl;
        if (line == flasher::resetLine && !reset) {
            reset = true;
            QTimer::singleShot(state.settings().flasherResetWaitMs + answerTimeoutMs, &loop,
                               [&] { fail("the device did not answer after the restart; check the flasher's output"); });
        }
        reconnecting = reconnecting || (reset && line == flasher::readyText);
    });
    QObject::connect(&state, &ConfigState::changed, &loop, [&] {
        if (reconnecting && state.portStatus() == QStringLiteral("Failed to open port"))
            fail("cannot reopen " + *port + " after the restart");
    });
    bool printed = false;  // two replies may come in one block
    QObject::connect(&state, &ConfigState::keyReplyTaken, &loop, [&] {
        if (!reconnecting || printed)
            return;
        printed = true;
        devicecli::printIdentity(state);
        loop.exit(cliexit::ok);
    });
    QObject::connect(&state, &ConfigState::flasherFinished, &loop, [&](bool started) {
        if (!started)
            fail("no flasher \"" + flasher::executableName.toStdString()
                 + "\" could be started; put it in the working directory or beside daz-uvezer-cli,"
                   " or name its place in the settings/flasherPath setting");
        else if (!reset)
            fail("the flasher ended without restarting the device");
    });
    // A missing flasher is reported at once: start inside the loop so its exit counts.
    QTimer::singleShot(0, &loop, [&] { state.uploadFirmware(); });
    const int code = loop.exec();
    state.disposeSerial();
    return code;
}

const bool registered = registerCliCommand({
    "flash",
    "flash --port PORT [--baud RATE] [--erase] [--verbose]",
    "Runs the firmware flasher \"ved.oza\" as Upload Firmware does, with -port PORT -baudrate RATE\n"
    "[-erase true], and prints each line it writes. The flasher is looked for in the working\n"
    "directory, beside this program, then at the settings/flasherPath setting. After \"Hard\n"
    "resetting via RTS pin...\" it waits for the device to restart, reconnects and prints the\n"
    "device's identity as identify does.\n"
    "  --port PORT  the device's serial port (daz-uvezer-cli ports lists them)\n"
    "  --baud RATE  the flasher's speed: 115200 (default), 9600, 57600, 230400 or 921600\n"
    "  --erase      erase the whole flash before writing the firmware\n"
    "  --verbose    write the diagnostic log (each message sent, each reply) to stderr",
    "no flasher could be started, the flasher ended without restarting the device, or the\n"
    "device did not answer after the restart",
    run,
});

} // namespace
