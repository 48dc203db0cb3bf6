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

std::optional<std::string> operatorProblem(const std::string &name)
{
    const auto fault = operatorNameFault(name);
    if (!fault)
        return std::nullopt;
    return *fault == OperatorNameFault::empty ? "--operator needs a name" : "--operator's name holds a control character";
}

} // namespace recipework
