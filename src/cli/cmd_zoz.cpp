// zoz encrypt ITEMS OUT.zoz / zoz decrypt FILE.zoz: configuration files from the command line.
#include "appsettings.h"
#include "atomicfile.h"
#include "command.h"
#include "itemsfile.h"
#include "itemsjson.h"
#include "settingspreferencestore.h"
#include "terminaltext.h"
#include "zozsecret.h"
#include "zozfile.h"

#include <iostream>

namespace cmd_zoz {

// Messages can hold file names and texts from the files read, so they are escaped before they
// reach the terminal.
int fail(const std::string &message)
{
    std::cerr << "zoz: " << terminalText(message) << "\n";
    return cliexit::failure;
}

// Reads and checks the list, seals its compact JSON, then writes it. The output is touched only in
// the last step, so a bad list or a failed encryption leaves an existing OUT.zoz as it was.
int encrypt(const AppSettings &settings, const QString &itemsPath, const QString &outPath)
{
    std::string error;
    const auto items = readItemsFile(itemsPath.toStdString(), ItemsFileFormat::json, &error);
    if (!items)
        return fail(error);
    // Key and IV come from the same settings decrypt uses, so a file made here opens again only
    // while those settings stay the same.
    const ZozSecret secret = zozSecretOf(settings);
    const auto sealed = encryptString(compactJson(itemsToJson(*items)), secret.key, secret.iv);
    if (!sealed)
        return fail("the item list could not be encrypted");
    QString writeError;
    // The conversion goes by the string's length, so a zero byte in the sealed text would not cut
    // the file short.
    if (!writeFileAtomically(outPath, QByteArray::fromStdString(*sealed), &writeError))
        return fail(outPath.toStdString() + ": " + writeError.toStdString());
    std::cout << terminalText(outPath.toStdString()) << "\n";
    return cliexit::ok;
}

int decrypt(const AppSettings &settings, const QString &path)
{
    std::string error;
    // The content is read as an item list and not just decrypted, so text that decrypts to
    // something else is an error and is not printed. What is printed is the list written anew, so
    // its spacing can differ from what was sealed.
    const auto items = readItemsFile(path.toStdString(), ItemsFileFormat::zoz, &error, zozSecretOf(settings));
    if (!items)
        return fail(error);
    std::cout << terminalJson(compactJson(itemsToJson(*items))) << "\n";
    return cliexit::ok;
}

int run(const std::vector<std::string> &args)
{
    // Key and IV are the installation's, as the program uses them.
    SettingsPreferenceStore preferences;
    const AppSettings settings = AppSettings::load(&preferences);
    // The count is tested before args[0] is read, which keeps an empty list from being indexed. It
    // must match exactly: "encrypt ITEMS.json" without an output falls through to the usage text.
    if (args.size() == 3 && args[0] == "encrypt")
        return encrypt(settings, QString::fromStdString(args[1]), QString::fromStdString(args[2]));
    if (args.size() == 2 && args[0] == "decrypt")
        return decrypt(settings, QString::fromStdString(args[1]));
    std::cerr << "usage: daz-uvezer-cli zoz encrypt ITEMS.json OUT.zoz | zoz decrypt FILE.zoz\n"
                 "Run daz-uvezer-cli zoz --help for more.\n";
    return cliexit::usage;
}

// The status 1 text covers both directions; wrong words or a wrong count end with status 2
// instead.
const bool registered = registerCliCommand({
    "zoz",
    "zoz encrypt ITEMS.json OUT.zoz | zoz decrypt FILE.zoz",
    "Configuration files (.zoz) from the command line, with the installation's file key and IV\n"
    "(settings/zozKeyHex, settings/zozIvHex), as Save Zoz File and Load Zoz File use them.\n"
    "  encrypt ITEMS.json OUT.zoz  write OUT.zoz from a file holding the JSON array of items\n"
    "                              (OUT.zoz is replaced whole or not at all)\n"
    "  decrypt FILE.zoz            print the item list of FILE.zoz as one line of JSON",
    "a file cannot be read or written, FILE.zoz cannot be decrypted with the installation's\n"
    "key, or the content is not an item list",
    run,
});

} // namespace cmd_zoz
