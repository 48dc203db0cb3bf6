#pragma once
#include <QString>

// What the production line says of the work it runs: the recipe, the operator, and a board
// met before.
namespace lineworktext {

// The button that saves the work as a recipe file; a recipe locked to an older flasher
// names it.
inline const QString saveRecipe = QStringLiteral("Save recipe\u2026");
inline const QString loadRecipe = QStringLiteral("Load recipe\u2026");
// A recipe file's extension and the name a save proposes.
inline const QString recipeExtension = QStringLiteral(".json");
inline const QString recipeProposedName = QStringLiteral("recipe.json");

// The recipe of the work, by its fingerprint, and the file it came from while the work is
// still that file's.
inline QString recipeShown(const QString &fingerprint, const QString &fileName)
{
    return fileName.isEmpty() ? QStringLiteral("Recipe %1").arg(fingerprint)
                              : QStringLiteral("Recipe %1 (%2)").arg(fingerprint, fileName);
}
inline QString recipeSaved(const QString &fingerprint, const QString &path)
{
    return QStringLiteral("Recipe %1 saved in %2").arg(fingerprint, path);
}
inline QString recipeNotSaved(const QString &why)
{
    return QStringLiteral("Recipe not saved: %1").arg(why);
}
inline QString recipeNotLoaded(const QString &why)
{
    return QStringLiteral("Recipe not loaded: %1").arg(why);
}

// The operator of the run, in the view's header.
inline QString operatorShown(const QString &name)
{
    return QStringLiteral("Operator: %1").arg(name);
}
inline const QString operatorNotYet = QStringLiteral("Operator: asked at the first start");
// Why a name typed in the operator prompt is refused.
inline const QString operatorEmpty = QStringLiteral("Enter the operator's name");
inline const QString operatorControlCharacter =
    QStringLiteral("The operator's name cannot hold a control character");

// A board whose id the line holds for another MAC: its pass fails and records nothing over
// the other board.
inline const QString conflictHeadline = QStringLiteral("Id conflict");

} // namespace lineworktext
