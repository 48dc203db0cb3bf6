#pragma once
// What recipe save and provision share: the work options a recipe replaces, the flasher
// file's SHA-256 a recipe locks, and the operator's name.
#include "recipe.h"
#include "stationwork.h"

#include <optional>
#include <string>
#include <vector>

namespace recipework {

// The options that give the work; provision takes them or --recipe, never both.
extern const std::vector<std::string> workValues;   // "--name", "--company", "--icon", "--baud"
extern const std::vector<std::string> workSwitches; // "--offline", "--flash", "--erase"

// The SHA-256 of the flasher file found now (as provision and flash find it). No value when
// there is none or it cannot be read; `error` says why.
std::optional<std::string> flasherSha256(std::string *error);

// Why a recipe cannot run now: its flash settings lock a flasher file that is missing or has
// changed. Nothing when it can.
std::optional<std::string> lockProblem(const Recipe &recipe);

// The recipe that `work`, given as options, amounts to: what recipe save makes of the same
// options (with the flasher file found now when it flashes), so that its fingerprint names
// the work of a run without a recipe file.
Recipe recipeOfWork(const StationWork &work);

// Why NAME cannot be an operator's name (empty, or holding a control character), or nothing.
std::optional<std::string> operatorProblem(const std::string &name);

} // namespace recipework
