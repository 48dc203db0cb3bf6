// provision: the production station's whole pass for every board on the hub at once: flash,
// restart, identify, upload, register and record, each port on its own.
#include "batchrun.h"
#include "command.h"
#include "devicecli.h"
#include "stationbatch.h"
#include "uploadsetup.h"

#include <iostream>
#include <string>

namespace cmd_provision {

const char *const usageLine = "provision --port PORT [--port PORT...] ITEMS [--flash [--erase] [--baud RATE]] "
                              "[--offline] [--name NAME] [--icon N] [--keys KEYS.json] [--ca-file CA.pem] "
                              "[--timeout S] [--registry URI] [--json] [--verbose]";

int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics(); // the ports' lines and the table stay readable
    const auto parsed = uploadsetup::parse("provision", usageLine, args, {{"--baud"}, {"--flash", "--erase"}});
    if (!parsed)
        return cliexit::usage;
    const auto &options = parsed->options;
    if (!options.flag("--flash") && (options.flag("--erase") || options.value("--baud"))) {
        std::cerr << "provision: --erase and --baud go with --flash\nusage: daz-uvezer-cli " << usageLine << "\n";
        return cliexit::usage;
    }
    uploadsetup::Services services(*parsed);
    auto work = uploadsetup::readWork("provision", *parsed, services);
    if (!work)
        return cliexit::failure;
    work->flash = options.flag("--flash");
    work->erase = options.flag("--erase");
    work->baudRate = QString::fromStdString(options.value("--baud").value_or("115200"));
    StationBatch batch(services.platform());
    batch.setWork(*work);
    for (const std::string &port : parsed->ports)
        batch.addPort(QString::fromStdString(port));
    return batchrun::run(batch, {"provision", batchrun::Style::stages, options.flag("--json"), !services.sharedRegistryUrl().isEmpty()});
}

const bool registered = registerCliCommand({
    "provision",
    usageLine,
    "The production station's pass for every board at once, each port on its own: with\n"
    "--flash, runs the firmware flasher \"ved.oza\" on the port as Upload Firmware does (one\n"
    "flasher per port), waits for its \"Hard resetting via RTS pin...\" and the restart, and\n"
    "reconnects; then identifies the device, uploads ITEMS, registers the device (unless\n"
    "--offline) and records it in data.json, exactly as upload does. A board that fails at any\n"
    "stage stops only its own pass. A line is printed per port and stage change (\"PORT:\n"
    "flashing 42 %\", \"PORT: identified 4711\", \"PORT: done\", \"PORT: failed while STAGE:\n"
    "REASON\", \"PORT: stopped while STAGE: WHAT THE BOARD HOLDS\"), then upload's table with\n"
    "a STAGE column (the stage reached). A device id met twice in one run is flagged on its\n"
    "line. Each ended pass is appended to station-log.csv in the working directory (time,\n"
    "port, deviceid, macaddress, stage, result, reason).\n"
    "A flasher that writes no line for settings/flasherSilenceSeconds (120 s) is ended and its\n"
    "port fails. SIGINT or SIGTERM ends every pass at once, each running flasher with what it\n"
    "started (the board may need flashing again), and the table is still printed.\n"
    "  --port PORT        a board's serial port (daz-uvezer-cli ports lists them); repeatable\n"
    "  ITEMS              a JSON array of items (see check --help) or a configuration file (.zoz)\n"
    "  --flash            flash the firmware first\n"
    "  --erase            the flasher erases the whole flash before writing the firmware\n"
    "  --baud RATE        the flasher's speed: 115200 (default), 9600, 57600, 230400 or 921600\n"
    + std::string(uploadsetup::optionsHelp) +
    "  --json             instead, one JSON object per line and stage change: \"port\", \"stage\"\n"
    "                     (flashing, restarting, identifying, uploading, registering, done,\n"
    "                     failed), \"deviceid\" and \"macaddress\" once known, \"progress\" (0-100)\n"
    "                     while flashing, \"duplicateOf\" for a device id met before on that\n"
    "                     port; a port's last object carries upload --json's members and, when\n"
    "                     it failed, \"failedStage\" (and \"stopped\": true when SIGINT or\n"
    "                     SIGTERM ended it)\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "a board's pass did not complete: ITEMS cannot be read, there are no usable credentials,\n"
    "the flasher is missing, cannot start, fell silent or ended without restarting the board,\n"
    "PORT cannot be opened or went away, the device did not answer or did not confirm with\n"
    "\"configdone\", the list fails the check, (online) the server refused the device or could\n"
    "not be reached, or the run was stopped (SIGINT, SIGTERM); the reason is in the port's line\n"
    "3  every pass completed, but a device is not recorded in data.json (as upload)",
    run,
});

} // namespace cmd_provision
