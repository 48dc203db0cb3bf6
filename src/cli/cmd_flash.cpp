// flash: runs the firmware flasher as Upload Firmware does, then identifies the restarted device.
#include "batchrun.h"
#include "command.h"
#include "commands.h"
#include "devicecli.h"
#include "devicelink.h"
#include "flasher.h"
#include "flashsequence.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "stationbatch.h"
#include "stopsignals.h"
#include "terminaltext.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace cmd_flash {

// How long the restarted device has to answer, after the reconnect.
constexpr int answerTimeoutMs = 5000;

// Both the usage error in run and the registration at the end print this text, so the two cannot
// drift apart.
const char *const usageLine = "flash --port PORT [--port PORT...] [--baud RATE] [--erase] [--verbose]";

// The installation's settings apply: where the flasher is, how long the device restarts.
struct FlashAdapters {
    // platform() hands out plain pointers to these three members, so the object must stay alive,
    // and in one place, for as long as anything uses the services built from it.
    SettingsPreferenceStore preferences;
    QtSerialPortProvider serialPorts;
    QtProcessLauncher processes;
    PlatformServices platform()
    {
        // Services that are not named here keep the value PlatformServices starts them with;
        // flashing fills in just the serial ports, the preferences and the process launcher.
        PlatformServices services;
        services.serial = &serialPorts;
        services.preferences = &preferences;
        services.processes = &processes;
        return services;
    }
};

// Several ports: one pass each, flashed at the same time, with a line per port and stage.
int runOnPorts(const std::vector<std::string> &ports, const devicecli::Options &options)
{
    // Declared before the batch because locals are destroyed in reverse order: the batch goes
    // first, while the adapters its services point to still exist.
    FlashAdapters adapters;
    const PlatformServices services = adapters.platform();
    StationWork work;
    // The work is set to flash without uploading, and it is set on the batch before the ports are
    // added.
    work.flash = true;
    work.upload = false;
    work.erase = options.flag("--erase");
    work.baudRate = QString::fromStdString(options.value("--baud").value_or("115200"));
    StationBatch batch(services);
    batch.setLogPath(QString());
    batch.setWork(work);
    for (const std::string &port : ports)
        batch.addPort(QString::fromStdString(port));
    // The final false is recordedMatters: a pass that uploads nothing is judged by completion
    // alone, so the status is 0 or 1 and never 3. The false inside the braces is json, so the
    // stage lines come as plain text.
    return batchrun::run(batch, {"flash", batchrun::Style::stages, false}, false);
}

// One port: the flasher's lines as it writes them, then the restarted device's identity.
int runOnPort(const std::string &port, const devicecli::Options &options)
{
    // The order of these locals matters: the link and the flasher use the services, and the
    // sequence is built on both, so each is declared after what it depends on and destroyed before
    // it.
    FlashAdapters adapters;
    const PlatformServices services = adapters.platform();
    const AppSettings settings = AppSettings::load(services.preferences);
    DeviceLink link(services, settings);
    Flasher flasher(services, settings, Flasher::Output::own);
    FlashSequence sequence(link, flasher, settings);

    QEventLoop loop;
    // Set by whichever ending comes first. A later fail() then returns at once, so one run prints
    // one failure line and keeps the first exit status.
    bool ended = false;
    const auto fail = [&](const std::string &message) {
        if (ended)
            return;
        ended = true;
        std::cerr << "flash: " << terminalText(message) << "\n";
        loop.exit(cliexit::failure);
    };
    QObject::connect(&flasher, &Flasher::textChanged, &loop,
                     [&] { std::cout << terminalText(flasher.flasherText().toStdString()) << std::endl; });
    // Remembers whether the flasher got as far as resetting the device, which picks the wording
    // when the run is stopped: after the reset plain "stopped" is enough, before it
    // flasher::stoppedMessage is added.
    bool reset = false;
    QObject::connect(&flasher, &Flasher::deviceReset, &loop, [&] { reset = true; });
    // Told to stop, the flasher is ended rather than left holding the port.
    bool interrupted = false;
    const StopSignals stop([&] {
        // Set before sequence.stop(), so that an end reported from within that call is already
        // read as an interruption. If the ended handler has reported by then, the fail("stopped")
        // below does nothing.
        interrupted = true;
        sequence.stop();
        if (flasher.flasherRunning())
            flasher.endFlashers(); // the sequence's end says the rest
        else
            fail("stopped");
    });
    QObject::connect(&sequence, &FlashSequence::ended, &loop, [&](const FlashOutcome &outcome) {
        using Stage = FlashOutcome::Stage;
        // The stages reached after a restart are answered right here. The other four leave the
        // switch, because their wording also depends on whether the run was interrupted.
        switch (outcome.stage) {
        case Stage::identified:
            ended = true;
            devicecli::printIdentity(link.identity());
            return loop.exit(cliexit::ok);
        case Stage::portNotOpened:
            return fail("cannot reopen " + port + " after the restart");
        case Stage::noKeyAnswer:
            return fail("the device did not answer after the restart; check the flasher's output");
        case Stage::flasherMissing:
        case Stage::flasherFailed:
        case Stage::notRestarted:
        case Stage::stopped:
            break;
        }
        // Interruption is tested first, since ending the flasher on a signal may also surface as a
        // failed flasher. A Ctrl+C in the middle of writing is thus reported as "stopped: ..." and
        // not as a flasher fault.
        if (interrupted)
            fail(reset ? "stopped" : "stopped: " + flasher::stoppedMessage.toStdString());
        else if (outcome.stage == Stage::flasherMissing)
            fail("no flasher \"" + flasher::executableName.toStdString()
                 + "\" could be started; put it in the working directory or beside daz-uvezer-cli,"
                   " or name its place in the settings/flasherPath setting");
        else
            fail(outcome.reason.isEmpty() ? "the flasher ended without restarting the device"
                                          : outcome.reason.toStdString());
    });
    FlashOptions flashOptions;
    flashOptions.keyAnswerWaitMs = answerTimeoutMs;
    // A missing flasher is reported at once: start inside the loop so its exit counts.
    QTimer::singleShot(0, &loop, [&] {
        sequence.start(QString::fromStdString(port), options.flag("--erase"),
                       QString::fromStdString(options.value("--baud").value_or("115200")), flashOptions);
    });
    const int code = loop.exec();
    link.dispose();
    return code;
}

// One port goes to runOnPort, which shows the flasher's own lines; two or more go to runOnPorts,
// which prints a line per stage. Both run only after the port list has been checked here.
int run(const std::vector<std::string> &args)
{
    // Quiet comes before parsing and showDiagnostics after it, because the choice of --verbose is
    // known only once the options have been read.
    devicecli::quietDiagnostics();
    const auto options = devicecli::parseOptions("flash", args, {"--port", "--baud"}, {"--erase", "--verbose"}, {"--port"});
    if (options)
        devicecli::showDiagnostics(*options);
    // Failed parsing gives an empty list here, so the duplicate test below can run without looking
    // at options first.
    const std::vector<std::string> ports = options ? options->values("--port") : std::vector<std::string>{};
    // A port named twice would have two flashers writing to it at once, so the whole command is
    // refused. With A, B, A the count for A is 2 and nothing is started; names are compared as
    // exact text.
    const bool twice = std::any_of(ports.begin(), ports.end(), [&ports](const std::string &port) {
        return std::count(ports.begin(), ports.end(), port) > 1;
    });
    if (!options || ports.empty() || twice) {
        std::cerr << "usage: daz-uvezer-cli " << usageLine << "\n";
        return cliexit::usage;
    }
    if (ports.size() > 1)
        return runOnPorts(ports, *options);
    return runOnPort(ports.front(), *options);
}

// The initialiser does the registering as the program starts, so no other code here has to call
// run by name.
const bool registered = registerCliCommand({
    "flash",
    usageLine,
    "Runs the firmware flasher \"ved.oza\" as Upload Firmware does, with -port PORT -baudrate RATE\n"
    "[-erase true], and prints each line it writes. The flasher is looked for in the working\n"
    "directory, beside this program, then at the settings/flasherPath setting. After \"Hard\n"
    "resetting via RTS pin...\" it waits for the device to restart, reconnects and prints the\n"
    "device's identity as identify does. A flasher that writes no line for\n"
    "settings/flasherSilenceSeconds (120 s) is ended; SIGINT or SIGTERM ends the flasher and\n"
    "what it started (the board may need flashing again).\n"
    "Given --port more than once, every port gets its own flasher at the same time and a line\n"
    "per stage change (\"PORT: flashing 42 %\", \"PORT: identified 4711\", \"PORT: done\",\n"
    "\"PORT: failed while STAGE: REASON\"), then a table of the ports; one that fails does not\n"
    "stop the others.\n"
    "  --port PORT  the device's serial port (daz-uvezer-cli ports lists them); repeatable\n"
    "  --baud RATE  the flasher's speed: 115200 (default), 9600, 57600, 230400 or 921600\n"
    "  --erase      erase the whole flash before writing the firmware\n"
    "  --verbose    write the diagnostic log (each message sent, each reply) to stderr",
    "no flasher could be started, the flasher fell silent or ended without restarting the\n"
    "device, the device did not answer after the restart (on any of the ports), or the run\n"
    "was stopped (SIGINT, SIGTERM)",
    run,
});

} // namespace cmd_flash
