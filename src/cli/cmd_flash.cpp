// flash: runs the firmware flasher as Upload Firmware does, then identifies the restarted device.
#include "command.h"
#include "commands.h"
#include "configstate.h"
#include "devicecli.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"

#include <QEventLoop>
#include <QTimer>

#include <iostream>

namespace {

// How long the restarted device has to answer, after the reconnect.
constexpr int answerTimeoutMs = 5000;

int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics();
    const auto options = devicecli::parseOptions("flash", args, {"--port", "--baud"}, {"--erase"});
    const std::optional<std::string> port = options ? options->value("--port") : std::nullopt;
    if (!port) {
        std::cerr << "usage: daz-uvezer-cli flash --port PORT [--baud RATE] [--erase]\n";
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
        std::cerr << "flash: " << message << "\n";
        loop.exit(cliexit::failure);
    };
    QObject::connect(&Messages::instance(), &Messages::textChanged, &loop, [&](const QString &line) {
        std::cout << line.toStdString() << std::endl;
        if (line == flasher::resetLine && !reset) {
            reset = true;
            QTimer::singleShot(state.settings().flasherResetWaitMs + answerTimeoutMs, &loop,
                               [&] { fail("the device did not answer after the restart"); });
        }
        reconnecting = reconnecting || (reset && line == flasher::readyText);
    });
    QObject::connect(&state, &ConfigState::changed, &loop, [&] {
        if (reconnecting && state.portStatus() == QStringLiteral("Failed to open port"))
            fail("cannot reopen " + *port + " after the restart");
    });
    QObject::connect(&state, &ConfigState::keyReplyTaken, &loop, [&] {
        if (!reconnecting)
            return;
        devicecli::printIdentity(state);
        loop.exit(cliexit::ok);
    });
    QObject::connect(&state, &ConfigState::flasherFinished, &loop, [&](bool started) {
        if (!started)
            fail("no flasher \"" + flasher::executableName.toStdString() + "\" could be started");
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
    "flash --port PORT [--baud RATE] [--erase]",
    "Runs the flasher \"ved.oza\" (looked for in the working directory, beside this program, then\n"
    "at the flasherPath setting) with -port PORT -baudrate RATE [-erase true], prints each output\n"
    "line, and after \"Hard resetting via RTS pin...\" waits, reconnects and prints the device's\n"
    "identity as identify does. Exit status 0 only when the device answered after the restart.",
    run,
});

} // namespace
