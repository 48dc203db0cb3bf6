/*
 * Ties the recipe commands to the installation's settings and the recipe lock. The two lock
 * functions load the settings afresh on each call and leave the check to recipelock. recipeOfWork
 * turns work given as options into a recipe, using the same flasher lookup.
 */
#include "recipework.h"

#include "appsettings.h"
#include "operatorname.h"
#include "recipelock.h"
#include "settingspreferencestore.h"

namespace recipework {

const std::vector<std::string> workValues{"--name", "--company", "--icon", "--baud"};
const std::vector<std::string> workSwitches{"--offline", "--flash", "--erase"};

std::optional<std::string> flasherSha256(std::string *error)
{
    SettingsPreferenceStore preferences;
    return recipelock::flasherSha256(AppSettings::load(&preferences), error);
}

std::optional<std::string> lockProblem(const Recipe &recipe)
{
    SettingsPreferenceStore preferences;
    return recipelock::lockProblem(recipe, AppSettings::load(&preferences), "recipe save");
}

Recipe recipeOfWork(const StationWork &work)
{
    // The work's server key, password, host and timeout are not copied, so no credential gets into
    // a recipe.
    Recipe recipe;
    recipe.items = work.items;
    recipe.name = work.name.toStdString();
    recipe.icon = work.icon.toStdString();
    recipe.online = work.online;
    recipe.flash = work.flash;
    // Without flashing, the SHA-256, baud rate and erase fields keep the defaults Recipe gives
    // them.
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
    const auto fault = operatorNameFault(name);
    if (!fault)
        return std::nullopt;
    return *fault == OperatorNameFault::empty ? "--operator needs a name" : "--operator's name holds a control character";
}

} // namespace recipework
