/*
 * Compares the flasher executable found now with the hash stored in a recipe: flasherSha256()
 * finds, reads and hashes the file, and lockProblem() turns a failure or a difference into text
 * for the user.
 */
#include "recipelock.h"

#include "commands.h"
#include "digest.h"
#include "wholefile.h"

#include <QDir>

namespace recipelock {

// A flasher is a program of a few MiB; a far larger file is not one.
constexpr std::size_t maxFlasherBytes = 512 * 1024 * 1024;

// `error` must point to a string, as a flasher that is not found is reported through it directly.
std::optional<std::string> flasherSha256(const AppSettings &settings, std::string *error)
{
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

std::optional<std::string> lockProblem(const Recipe &recipe, const AppSettings &settings, std::string_view saveAgain)
{
    // A recipe that does not flash is not tied to the flasher, so a missing one does not matter to
    // it.
    if (!recipe.flash)
        return std::nullopt;
    std::string error;
    const auto now = flasherSha256(settings, &error);
    if (!now)
        return "the recipe flashes, but " + error;
    if (*now != recipe.flasherSha256)
        return "the flasher file has changed since the recipe was saved (SHA-256 " + *now + ", the recipe's "
             + recipe.flasherSha256 + "); the recipe is locked: save a new one with " + std::string(saveAgain);
    return std::nullopt;
}

} // namespace recipelock
