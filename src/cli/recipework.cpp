#include "recipework.h"

#include "appsettings.h"
#include "commands.h"
#include "digest.h"
#include "settingspreferencestore.h"
#include "wholefile.h"

#include <QDir>

#include <algorithm>

namespace recipework {

const std::vector<std::string> workValues{"--name", "--company", "--icon", "--baud"};
const std::vector<std::string> workSwitches{"--offline", "--flash", "--erase"};

namespace {

// A flasher is a program of a few MiB; a far larger file is not one.
constexpr std::size_t maxFlasherBytes = 512 * 1024 * 1024;

} // namespace

std::optional<std::string> flasherSha256(std::string *error)
{
    SettingsPreferenceStore preferences;
    const AppSettings settings = AppSettings::load(&preferences);
    const QString path = flasher::findExecutable(QDir::currentPath(), settings.flasherPath);
    if (path.isEmpty()) {
        *error = "the firmware flasher \"" + flasher::executableName.toStdString() + "\" is not found";
        return std::nullopt;
    }
    const auto bytes = readWholeFile(path.toStdString(), error, maxFlasherBytes);
    if (!bytes)
        return std::nullopt;
    return generateHash(*bytes);
}

std::optional<std::string> lockProblem(const Recipe &recipe)
{
    if (!recipe.flash)
        return std::nullopt;
    std::string error;
    const auto now = flasherSha256(&error);
    if (!now)
        return "the recipe flashes, but " + error;
    if (*now != recipe.flasherSha256)
        return "the flasher file has changed since the recipe was saved (SHA-256 " + *now + ", the recipe's "
             + recipe.flasherSha256 + "); the recipe is locked: save a new one with recipe save";
    return std::nullopt;
}

Recipe recipeOfWork(const StationWork &work)
{
    Recipe recipe;
    recipe.items = work.items;
    recipe.name = work.name.toStdString();
    recipe.icon = work.icon.toStdString();
    recipe.online = work.online;
    recipe.flash = work.flash;
    if (work.flash) {
        // A flasher that cannot be read fails every pass of the run anyway.
        std::string error;
        recipe.flasherSha256 = flasherSha256(&error).value_or("");
        recipe.baudRate = work.baudRate.toStdString();
        recipe.erase = work.erase;
    }
    return recipe;
}

std::optional<std::string> operatorProblem(const std::string &name)
{
    if (name.empty())
        return "--operator needs a name";
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "--operator's name holds a control character";
    return std::nullopt;
}

} // namespace recipework
