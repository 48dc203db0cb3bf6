// provision: the production station's whole pass for every board on the hub at once: flash,
// restart, identify, upload, register and record, each port on its own.
#include "batchrun.h"
#include "command.h"
#include "devicecli.h"
#include "recipework.h"
#include "terminaltext.h"
#include "stationbatch.h"
#include "uploadsetup.h"

#include <iostream>
#include <string>

namespace cmd_provision {

// One text serves usageError, uploadsetup::parse and the registration below, so a changed option
// needs its usage changed only here. The parentheses hold two alternatives: ITEMS with its own
// options, or --recipe, which replaces them all.
const char *const usageLine = "provision --port PORT [--port PORT...] (ITEMS [--flash [--erase] [--baud RATE]] "
                              "[--offline] [--name NAME] [--icon N] | --recipe FILE) [--operator NAME] "
                              "[--keys KEYS.json] [--ca-file CA.pem] [--timeout S] [--registry URI] [--json] [--verbose]";

// Returns the exit status, so a caller can report and leave in one return statement. The message
// goes through terminalText because it can carry text from outside; usageLine is fixed and is
// printed as it is.
int usageError(const std::string &message)
{
    std::cerr << "provision: " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

// The recipe FILE names, when its flash settings still hold; a reason on stderr otherwise.
std::optional<Recipe> lockedRecipe(const std::string &path)
{
    std::string error;
    // A file that cannot be read and one whose lock no longer holds end the same way, with an
    // empty optional and one line on stderr, so the caller has nothing left to print.
    auto recipe = readRecipeFile(path, &error);
    // The comma expression writes the message and then empties the recipe, which sends a recipe
    // with a lock problem into the same branch as an unreadable one. The path is put in front only
    // here; the text from readRecipeFile is printed as it comes.
    if (recipe)
        if (const auto problem = recipework::lockProblem(*recipe))
            error = path + ": " + *problem, recipe.reset();
    if (!recipe)
        std::cerr << "provision: " << terminalText(error) << "\n";
    return recipe;
}

// The command line is checked completely before the recipe file is read, and the work is complete
// before the batch gets it. A wrong command line ends with usage, a recipe or work that cannot be
// read with failure, and after that the status is the one batchrun::run returns.
int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics(); // the ports' lines and the table stay readable
    // The options in braces are the ones provision adds to those uploadsetup::parse handles
    // itself. It is given the command's name and usage line, and nothing more is printed here when
    // it returns nothing.
    const auto parsed = uploadsetup::parse("provision", usageLine, args,
                                           {{"--baud", "--recipe", "--operator"}, {"--flash", "--erase"}, "--recipe"});
    if (!parsed)
        return cliexit::usage;
    const auto &options = parsed->options;
    const auto recipePath = options.value("--recipe");
    if (recipePath) {
        // The refused names come from the same two lists that recipe save accepts as options. With
        // --recipe line.json --flash, the switch is refused by name; without this check it would
        // be dropped silently, because the lines that fill work read only the recipe when there is
        // one.
        for (const auto &names : {recipework::workValues, recipework::workSwitches})
            for (const std::string &name : names)
                if (options.flag(name))
                    return usageError("--recipe gives the work: " + name + " cannot go with it");
    } else if (!options.flag("--flash") && (options.flag("--erase") || options.value("--baud"))) {
        // Without --flash the flasher does not run, so these two options would have no effect on
        // the boards. A recipe is not subject to this test, as its options were already refused
        // above.
        return usageError("--erase and --baud go with --flash");
    }
    const auto operatorName = options.value("--operator");
    // Tested before any file is read, so an unacceptable name ends as a usage error and no port is
    // touched.
    if (operatorName)
        if (const auto problem = recipework::operatorProblem(*operatorName))
            return usageError(*problem);
    // Stays empty without --recipe, and from here on that emptiness decides where each setting
    // comes from. The assignment inside the condition runs only when a path was given, so a run
    // without a recipe does not count as a failed read.
    std::optional<Recipe> recipe;
    if (recipePath && !(recipe = lockedRecipe(*recipePath)))
        return cliexit::failure;
    uploadsetup::Services services(*parsed);
    // readWork gets a pointer into the local optional, or null when the options describe the work.
    // The recipe outlives the call, since it is destroyed only when run returns.
    auto work = uploadsetup::readWork("provision", *parsed, services, recipe ? &*recipe : nullptr);
    if (!work)
        return cliexit::failure;
    // Flash, erase and speed come either all from the recipe or all from the options, never mixed.
    // They must be set before the fingerprint is taken below: without a recipe it is computed from
    // *work, and a later change would record passes under the wrong fingerprint.
    work->flash = recipe ? recipe->flash : options.flag("--flash");
    work->erase = recipe ? recipe->erase : options.flag("--erase");
    // The default of 115200 applies to the options only; a recipe brings its own speed. Without
    // --flash and --baud the field still becomes 115200, while work->flash is false.
    work->baudRate = QString::fromStdString(recipe ? recipe->baudRate : options.value("--baud").value_or("115200"));
    // Every pass names its work: the recipe file's, or the recipe the options amount to.
    work->recipe = QString::fromStdString(recipeFingerprint(recipe ? *recipe : recipework::recipeOfWork(*work)));
    // An empty name stands for a run without --operator.
    work->operatorName = QString::fromStdString(operatorName.value_or(""));
    // Declared after services and therefore destroyed before it, which matters because the batch
    // is built on the platform that services provides. Keep this order when moving either
    // declaration.
    StationBatch batch(services.platform());
    // The work is handed over once, with its last field filled, before the first port is added.
    // All ports share this one batch and the same work.
    batch.setWork(*work);
    for (const std::string &port : parsed->ports)
        batch.addPort(QString::fromStdString(port));
    return batchrun::run(batch, {"provision", batchrun::Style::stages, options.flag("--json"),
                                 !services.sharedRegistryUrl().isEmpty()});
}

// The std::string around uploadsetup::optionsHelp is what lets + join the pieces, as two string
// literals cannot be added. The join happens while static objects are initialised, so optionsHelp
// must already have its value by then.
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
    "a STAGE column (the stage reached). A device id on two ports at once is flagged on its\n"
    "line. Once identified, a board is looked up before anything is sent: in the shared\n"
    "registry when one is set, else in station-log.csv and data.json. A board met before is\n"
    "rework (\"PORT: rework: pass 3, last done 2026-12-10 on station B by Ana\"); one whose id\n"
    "is held for a board of another MAC is a conflict, and its pass fails at once (\"failed\n"
    "while identifying: conflict: device id ID is held by the board with MAC MAC\"); a look-up\n"
    "that cannot be made is said (\"PORT: earlier passes unknown: WHY\") and the pass goes on.\n"
    "Each ended pass is appended to station-log.csv in the working directory (time, port,\n"
    "deviceid, macaddress, stage, result, reason, station, operator, adapter, recipe,\n"
    "durations: milliseconds per stage) and, with a shared registry, recorded in its passes.\n"
    "With --recipe FILE (see recipe --help) the recipe gives ITEMS, the name, icon, mode and\n"
    "flash settings, and none of those options may be given too; a recipe that flashes is\n"
    "refused when the flasher file found now is not the one it was saved with. The recipe's\n"
    "fingerprint (without --recipe, that of the recipe the options amount to, as recipe save\n"
    "would save it) and the operator are printed under the table and kept with every pass.\n"
    "A flasher that writes no line for settings/flasherSilenceSeconds (120 s) is ended and its\n"
    "port fails. SIGINT or SIGTERM ends every pass at once, each running flasher with what it\n"
    "started (the board may need flashing again), and the table is still printed.\n"
    "  --port PORT        a board's serial port (daz-uvezer-cli ports lists them); repeatable\n"
    "  ITEMS              a JSON array of items (see check --help) or a configuration file (.zoz)\n"
    "  --flash            flash the firmware first\n"
    "  --erase            the flasher erases the whole flash before writing the firmware\n"
    "  --baud RATE        the flasher's speed: 115200 (default), 9600, 57600, 230400 or 921600\n"
    "  --recipe FILE      take the work from this recipe file instead of the options above\n"
    "  --operator NAME    the operator running the line (no control characters)\n"
    + std::string(uploadsetup::optionsHelp) +
    "  --json             instead, one JSON object per line and stage change: \"port\", \"stage\"\n"
    "                     (flashing, restarting, identifying, uploading, registering, done,\n"
    "                     failed), \"deviceid\" and \"macaddress\" once known, \"progress\" (0-100)\n"
    "                     while flashing, \"duplicateOf\" for a device id met before on that\n"
    "                     port; a port's last object carries upload --json's members and, when\n"
    "                     it failed, \"failedStage\" (and \"stopped\": true when SIGINT or\n"
    "                     SIGTERM ended it), \"earlierPasses\" (the board's passes on record\n"
    "                     before), \"rework\" (its words, for a board met before), \"conflict\"\n"
    "                     (its words), \"earlierUnknown\" (why the board could not be looked\n"
    "                     up), \"recipe\" (the fingerprint) and \"operator\" (\"\" without one)\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "a board's pass did not complete: ITEMS cannot be read, there are no usable credentials,\n"
    "the flasher is missing, cannot start, fell silent or ended without restarting the board,\n"
    "PORT cannot be opened or went away, the device did not answer, its id is held by another\n"
    "board (a conflict), the device did not confirm with \"configdone\", the list fails the\n"
    "check, (online) the server refused the device or could not be reached, or the run was\n"
    "stopped (SIGINT, SIGTERM); the reason is in the port's line\n"
    "3  every pass completed, but a device is not recorded in data.json (as upload)",
    run,
});

} // namespace cmd_provision
