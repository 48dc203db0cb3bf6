// recipe: a production line's work saved as one file (recipe save) and shown with its
// fingerprint (recipe show); provision --recipe runs it.
#include "command.h"

#include "atomicfile.h"
#include "commandline.h"
#include "itemsfile.h"
#include "itemsjson.h"
#include "recipe.h"
#include "recipework.h"
#include "settingspreferencestore.h"
#include "terminaltext.h"
#include "zozsecret.h"

#include <iostream>
#include <string>

namespace cmd_recipe {

// usageError prints this whole line for either subcommand, so a mistake in save also shows how
// show is called.
const char *const usageLine = "recipe save --out FILE ITEMS [--name NAME] [--company NAME] [--icon N] [--offline] "
                              "[--flash [--erase] [--baud RATE]] | recipe show FILE";

// Used by save, show and run alike. The message can quote a word the user typed, such as an
// unknown subcommand, and so goes through terminalText.
int usageError(const std::string &message)
{
    std::cerr << "recipe: " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

// Leaves out the usage line, because here the command line was well formed and a file or the
// flasher was the trouble.
int failure(const std::string &message)
{
    std::cerr << "recipe: " << terminalText(message) << "\n";
    return cliexit::failure;
}

// The file is written last, after the arguments, the items and the flasher's hash have all been
// obtained. A failure in any of those steps therefore leaves an existing FILE as it was.
int save(const std::vector<std::string> &args)
{
    using namespace commandline;
    // Apart from --out, the accepted options are recipework's lists, which provision also uses to
    // refuse options beside --recipe. An option added to those lists changes both commands, and
    // must also be copied into the recipe below to have an effect.
    const auto parsed = parse(args, valued(recipework::workValues) + valued({"--out"}) + switches(recipework::workSwitches), true);
    if (parsed.fault)
        return usageError(faultText(*parsed.fault, Wording::device));
    const Options &options = parsed.options;
    // ITEMS must be the only word that belongs to no option; none at all and two file names are
    // both refused.
    if (!options.value("--out") || options.words.size() != 1)
        return usageError("give --out FILE and one ITEMS file");
    // The speed and the erase switch are copied only when the recipe flashes, so without this test
    // they would vanish from the saved file unnoticed.
    if (!options.flag("--flash") && (options.flag("--erase") || options.value("--baud")))
        return usageError("--erase and --baud go with --flash");
    // The settings are loaded only for the secret that readItemsFile is given; no other value from
    // them enters the recipe.
    SettingsPreferenceStore preferences;
    const AppSettings settings = AppSettings::load(&preferences);
    std::string error;
    const auto items = readItemsFile(options.words.front(), ItemsFileFormat::jsonOrZoz, &error, zozSecretOf(settings));
    if (!items)
        return failure(error);
    Recipe recipe;
    recipe.items = *items;
    recipe.name = options.value("--name").value_or("");
    recipe.company = options.value("--company").value_or("");
    // Without --icon the default that Recipe itself carries stays, whereas a missing name or
    // company becomes empty.
    recipe.icon = options.value("--icon").value_or(recipe.icon);
    recipe.online = !options.flag("--offline");
    recipe.flash = options.flag("--flash");
    // The flasher is looked for only when the recipe flashes, so a recipe without --flash can be
    // saved on a computer that has none. The hash, speed and erase fields then keep Recipe's
    // initial values.
    if (recipe.flash) {
        const auto sha = recipework::flasherSha256(&error);
        if (!sha)
            return failure("--flash: " + error);
        recipe.flasherSha256 = *sha;
        recipe.baudRate = options.value("--baud").value_or(recipe.baudRate);
        recipe.erase = options.flag("--erase");
    }
    const std::string path = *options.value("--out");
    QString writeError;
    // The closing newline belongs to the file only. The fingerprint printed afterwards is computed
    // from the recipe in memory, not from the bytes written here.
    if (!writeFileAtomically(QString::fromStdString(path), QByteArray::fromStdString(recipeCanonicalText(recipe) + "\n"),
                             &writeError))
        return failure("cannot write " + path + ": " + writeError.toStdString());
    std::cout << "recipe " << recipeFingerprint(recipe) << " saved in " << terminalText(path) << "\n";
    return cliexit::ok;
}

// Shows a recipe without asking recipework::lockProblem, so it does not itself test the flasher
// lock that provision enforces before a run.
int show(const std::vector<std::string> &args)
{
    const auto parsed = commandline::parse(args, {}, true);
    if (parsed.fault)
        return usageError(commandline::faultText(*parsed.fault, commandline::Wording::device));
    if (parsed.options.words.size() != 1)
        return usageError("give one recipe FILE");
    std::string error;
    const auto recipe = readRecipeFile(parsed.options.words.front(), &error);
    if (!recipe)
        return failure(error);
    const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
    // The texts a person chose pass through terminalText, as the file may come from elsewhere. The
    // items line gives the count before the JSON, so a recipe with two items starts it with
    // "items: 2".
    std::cout << "fingerprint: " << recipeFingerprint(*recipe) << "\n"
              << "items: " << recipe->items.size() << " " << terminalText(compactJson(itemsToJson(recipe->items))) << "\n"
              << "name: " << terminalText(recipe->name) << "\n"
              << "company: " << terminalText(recipe->company) << "\n"
              << "icon: " << terminalText(recipe->icon) << "\n"
              << "online: " << yesNo(recipe->online) << "\n"
              << "flash: " << yesNo(recipe->flash) << "\n";
    // These lines appear under the same condition under which save fills the fields; for a recipe
    // that does not flash they would show mere defaults.
    if (recipe->flash)
        std::cout << "flasher SHA-256: " << recipe->flasherSha256 << "\n"
                  << "baud rate: " << terminalText(recipe->baudRate) << "\n"
                  << "erase: " << yesNo(recipe->erase) << "\n";
    return cliexit::ok;
}

int run(const std::vector<std::string> &args)
{
    // Must stay ahead of the lines below: front() and begin() + 1 are undefined on an empty
    // vector.
    if (args.empty())
        return usageError("give save or show");
    // The subcommand has to be the first word. From save --out line.json items.json, save receives
    // --out line.json items.json.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args.front() == "save")
        return save(rest);
    if (args.front() == "show")
        return show(rest);
    return usageError("unknown recipe command " + args.front());
}

// The defaults named in the help for the icon and the speed are not set in this command; they are
// Recipe's initial values, and the text has to follow when those change.
const bool registered = registerCliCommand({
    "recipe",
    usageLine,
    "A production line's work as one file, so every board of the line gets the same work and\n"
    "provision --recipe FILE runs it. save writes FILE (whole or not at all) with ITEMS, the\n"
    "name, company, icon, mode and (with --flash) the flash settings and the SHA-256 of the\n"
    "flasher file found now; provision then refuses the recipe when that file has changed.\n"
    "show prints a recipe's members and its fingerprint: the first 12 hex digits of the\n"
    "SHA-256 of its canonical text (see the README, \"Recipes\").\n"
    "  --out FILE         (save) the recipe file to write\n"
    "  ITEMS              (save) a JSON array of items (see check --help) or a configuration\n"
    "                     file (.zoz)\n"
    "  --name NAME        the device name (default empty: the device type)\n"
    "  --company NAME     the company name (default empty)\n"
    "  --icon N           the device icon's number (default 5)\n"
    "  --offline          send to the device only, without registering it on the server\n"
    "  --flash            flash the firmware first\n"
    "  --erase            the flasher erases the whole flash before writing the firmware\n"
    "  --baud RATE        the flasher's speed: 115200 (default), 9600, 57600, 230400 or 921600",
    "ITEMS or FILE cannot be read or is not a recipe, the flasher is missing\n"
    "(save --flash), or FILE cannot be written",
    run,
});

} // namespace cmd_recipe
