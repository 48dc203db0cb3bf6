// upload: the whole upload as the Upload button does it, against a real device and server.
#include "batchrun.h"
#include "command.h"
#include "devicecli.h"
#include "stationbatch.h"
#include "uploadsetup.h"

#include <string>

namespace cmd_upload {

// One text for both the argument parser and the registered usage, so the two cannot drift apart.
const char *const usageLine = "upload --port PORT [--port PORT...] ITEMS [--offline] [--name NAME] [--icon N] "
                              "[--keys KEYS.json] [--ca-file CA.pem] [--timeout S] [--registry URI] [--json] [--verbose]";

// Everything that can be refused without a device is settled first: the arguments with status 2,
// the items with status 1. Only then is the batch built, filled and handed to batchrun::run, whose
// result becomes the exit status.
int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics(); // the ports' lines and the table stay readable
    const auto parsed = uploadsetup::parse("upload", usageLine, args);
    if (!parsed)
        return cliexit::usage;
    // Declared before the batch, so it is destroyed after it; the batch is built on this object's
    // platform(). Keep that order.
    uploadsetup::Services services(*parsed);
    // The items are read once and the same work is set for the whole batch, so the ports cannot
    // end up with different lists.
    const auto work = uploadsetup::readWork("upload", *parsed, services);
    if (!work)
        return cliexit::failure;
    // Each port is a pass without flashing; upload keeps no station log.
    StationBatch batch(services.platform());
    batch.setLogPath(QString());
    batch.setWork(*work);
    // Ports are added in the order given on the command line, after the log path and the work are
    // set and before the run starts.
    for (const std::string &port : parsed->ports)
        batch.addPort(QString::fromStdString(port));
    // The first flag chooses JSON lines over the plain ones. The second tells the runner whether a
    // shared registry is configured, which is so when the services hold a non-empty address for
    // it.
    return batchrun::run(batch, {"upload", batchrun::Style::upload, parsed->options.flag("--json"), !services.sharedRegistryUrl().isEmpty()});
}

// The shared options text is wrapped in std::string because two string literals cannot be joined
// with +; the literals on either side are merged before that. The failure text also describes
// status 3, which has no name in cliexit: it can only come from batchrun::run, since run itself
// returns just 1 or 2 otherwise.
const bool registered = registerCliCommand({
    "upload",
    usageLine,
    "Uploads ITEMS as the Upload button does: connects to PORT, checks the list, sends the\n"
    "configuration to the device and, unless --offline, registers the device on the server.\n"
    "Waits for the device's \"configdone\", records the device in data.json in the working\n"
    "directory and prints the completion text. Nothing the program stores is changed.\n"
    "Given --port more than once, every device gets the same ITEMS at the same time, each\n"
    "with its own link, identity and registration; one that fails does not stop the others.\n"
    "A line \"PORT: RESULT\" is printed as each finishes, then a table of port, device id,\n"
    "MAC and result.\n"
    "  --port PORT        a device's serial port (daz-uvezer-cli ports lists them); repeatable\n"
    "  ITEMS              a JSON array of items (see check --help) or a configuration file (.zoz)\n"
    + std::string(uploadsetup::optionsHelp) +
    "  --json             instead, one JSON object per port and line as each finishes:\n"
    "                     {\"port\",\"deviceid\",\"macaddress\",\"devicekey\",\"completed\",\n"
    "                     \"recorded\",\"result\"}; \"recorded\" says whether data.json holds the\n"
    "                     device (a refused registration still records the device's answer),\n"
    "                     and \"registryError\" why not when a recording failed and none landed\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "a device's upload did not complete: ITEMS cannot be read, PORT cannot be opened, the\n"
    "device is not connected or did not confirm with \"configdone\", the list fails the\n"
    "check, there are no usable credentials, or (online) the server refused the device or\n"
    "could not be reached; the reason is on stderr (one port) or in its line\n"
    "3  every upload completed, but a device is not recorded in data.json: its key gives no\n"
    "device id, or the file cannot be read or written or holds an entry that is not an\n"
    "object (a later recording of the same device that lands makes up for a failed one)",
    run,
});

} // namespace cmd_upload
