#pragma once
// What locks a recipe to the flasher it was saved with, for the window and the command line
// alike: the SHA-256 of the flasher file found now, and why a recipe that flashes cannot run.
#include "appsettings.h"
#include "recipe.h"

#include <optional>
#include <string>
#include <string_view>

namespace recipelock {

// The SHA-256 of the flasher file found now (where a pass looks for it: the working
// directory, then the path the settings give). No value when there is none or it cannot be
// read; `error` says why.
std::optional<std::string> flasherSha256(const AppSettings &settings, std::string *error);

// Why `recipe` cannot run now: its flash settings lock a flasher file that is missing or has
// changed. Nothing when it can. `saveAgain` names how a new recipe is saved ("recipe save").
std::optional<std::string> lockProblem(const Recipe &recipe, const AppSettings &settings, std::string_view saveAgain);

} // namespace recipelock
