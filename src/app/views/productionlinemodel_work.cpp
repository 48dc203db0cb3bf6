/*
 * Keeps one fingerprint of the work as it is set now and another of the recipe last saved or
 * loaded, so that the file can be named while the two agree. Saving and loading go through a file
 * dialog that answers by callback, and a loaded recipe is checked before it touches the work. A
 * start also needs an operator: operatorNamed() holds it back, nameOperator() lets it go once a
 * name is taken, and cancelOperator() and endRun() drop it. While a batch runs, loading and naming
 * change nothing in the work or the operator.
 */
#include "productionlinemodel.h"

#include "appsettings.h"
#include "atomicfile.h"
#include "commands.h"
#include "configstate.h"
#include "filedialogs.h"
#include "lineworktexts.h"
#include "operatorname.h"
#include "preferencekeys.h"
#include "preferencestore.h"
#include "recipe.h"
#include "recipelock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

// The work the line runs as one recipe (its fingerprint, saving and loading it), and the
// operator who runs it.

QString ProductionLineModel::saveRecipeText()
{
    return lineworktext::saveRecipe;
}

QString ProductionLineModel::loadRecipeText()
{
    return lineworktext::loadRecipe;
}

// Hashes the flasher only when its path, size or modification time differs from the last one
// hashed; otherwise the remembered hash is returned. Uses m_state unchecked, so the caller must
// have tested it, as currentRecipe() does.
std::optional<std::string> ProductionLineModel::flasherSha256(std::string *error) const
{
    const AppSettings settings = AppSettings::load(m_state->services().preferences);
    const QFileInfo file(flasher::findExecutable(QDir::currentPath(), settings.flasherPath));
    FlasherSeen seen{file.absoluteFilePath(), file.size(), file.lastModified().toMSecsSinceEpoch(), {}};
    if (file.exists() && seen.path == m_flasherSeen.path && seen.size == m_flasherSeen.size
        && seen.modifiedMs == m_flasherSeen.modifiedMs)
        return m_flasherSeen.sha256;
    const auto sha = recipelock::flasherSha256(settings, error);
    // Only a success is remembered, so a failed hash is tried again on the next call.
    if (sha && file.exists()) {
        seen.sha256 = *sha;
        m_flasherSeen = std::move(seen);
    }
    return sha;
}

// As recipe save makes one: the flash settings only when the line flashes.
std::optional<Recipe> ProductionLineModel::currentRecipe(std::string *error) const
{
    if (!m_state)
        return std::nullopt;
    Recipe recipe;
    recipe.items = m_state->data();
    recipe.name = m_state->name().toStdString();
    recipe.company = m_state->companyname().toStdString();
    recipe.icon = m_state->icon().toStdString();
    recipe.online = m_work.online;
    recipe.flash = m_work.flash;
    // A flasher that cannot be hashed means no recipe at all, but only for a line that flashes.
    // Otherwise it is not even looked for.
    if (recipe.flash) {
        const auto sha = flasherSha256(error);
        if (!sha)
            return std::nullopt;
        recipe.flasherSha256 = *sha;
        recipe.baudRate = m_work.baudRate.toStdString();
        recipe.erase = m_work.erase;
    }
    return recipe;
}

void ProductionLineModel::updateRecipe()
{
    // The error is dropped because this only refreshes what is shown; no recipe becomes an empty
    // fingerprint. saveRecipe() builds the recipe again and reports the error then.
    std::string ignored;
    const auto recipe = currentRecipe(&ignored);
    const QString fingerprint = recipe ? QString::fromStdString(recipeFingerprint(*recipe)) : QString();
    if (fingerprint == m_recipe)
        return;
    m_recipe = fingerprint;
    emit recipeChanged();
}

QString ProductionLineModel::recipeText() const
{
    if (m_recipe.isEmpty())
        return {};
    // The file name is shown only while the present work has the fingerprint of that file. A
    // change that alters the fingerprint hides the name, and undoing the change brings it back.
    return lineworktext::recipeShown(m_recipe, m_recipe == m_fileRecipe ? m_recipeFileName : QString());
}

void ProductionLineModel::saveRecipe()
{
    if (!m_state || !m_state->services().fileDialogs)
        return;
    std::string error;
    const auto recipe = currentRecipe(&error);
    if (!recipe) {
        emit m_state->notice(lineworktext::recipeNotSaved(QString::fromStdString(error)));
        return;
    }
    // The recipe the operator saw when asking is the one saved.
    QPointer<ProductionLineModel> self(this);
    // The pointer turns null if the model is destroyed while the dialog is open, and an empty path
    // means that no file was chosen. Either way nothing is written.
    m_state->services().fileDialogs->saveFile(lineworktext::recipeProposedName, [self, recipe](const QString &path) {
        if (self && !path.isEmpty())
            self->writeRecipe(path, *recipe);
    });
}

void ProductionLineModel::writeRecipe(const QString &path, const Recipe &recipe)
{
    const QString shown = QDir::toNativeSeparators(path);
    QString error;
    if (!writeFileAtomically(path, QByteArray::fromStdString(recipeCanonicalText(recipe) + "\n"), &error)) {
        emit m_state->notice(lineworktext::recipeNotSaved(QStringLiteral("cannot write %1: %2").arg(shown, error)));
        return;
    }
    // Taken from the recipe just written, not from the present work. If the work changed while the
    // dialog was open, the fingerprints differ and recipeText() leaves the file name out. A failed
    // write returns earlier and keeps the previous file's name and fingerprint.
    m_fileRecipe = QString::fromStdString(recipeFingerprint(recipe));
    m_recipeFileName = QFileInfo(path).fileName();
    emit recipeChanged();
    emit m_state->notice(lineworktext::recipeSaved(m_fileRecipe, shown));
}

void ProductionLineModel::loadRecipe()
{
    if (!m_state || !m_state->services().fileDialogs || running())
        return;
    QPointer<ProductionLineModel> self(this);
    m_state->services().fileDialogs->openFile(lineworktext::recipeExtension, [self](const QString &path) {
        if (self && !path.isEmpty())
            self->readRecipe(path);
    });
}

// Nothing changes unless the whole recipe can run: a file that is no recipe, or one locked to
// another flasher, leaves the work as it was.
void ProductionLineModel::readRecipe(const QString &path)
{
    // The dialog may have been open when the batch began.
    if (running())
        return;
    const std::string shown = QDir::toNativeSeparators(path).toStdString();
    std::string error;
    std::optional<Recipe> recipe = readRecipeFile(path.toStdString(), &error);
    if (recipe) {
        const AppSettings settings = AppSettings::load(m_state->services().preferences);
        // The lock is checked against the flasher that the present settings lead to. A problem
        // empties the recipe, so an unreadable file and a locked one end in the same notice below.
        if (const auto problem = recipelock::lockProblem(*recipe, settings, lineworktext::saveRecipe.toStdString()))
            error = shown + ": " + *problem, recipe.reset();
    }
    if (!recipe) {
        emit m_state->notice(lineworktext::recipeNotLoaded(QString::fromStdString(error)));
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    // This step can refuse, so it comes before any member is set here; a refusal leaves the flash
    // settings and the remembered file untouched.
    if (!m_state->takeRecipeWork(recipe->items, QString::fromStdString(recipe->name),
                                 QString::fromStdString(recipe->company), QString::fromStdString(recipe->icon), fileName))
        return;
    m_work.online = recipe->online;
    m_work.flash = recipe->flash;
    // A recipe that does not flash says nothing about erasing or baud rate, so the present choices
    // stay for when flashing is turned on again.
    if (recipe->flash) {
        m_work.erase = recipe->erase;
        m_work.baudRate = QString::fromStdString(recipe->baudRate);
    }
    m_fileRecipe = QString::fromStdString(recipeFingerprint(*recipe));
    m_recipeFileName = fileName;
    emit workChanged();
    emit recipeChanged();
}

// --- the operator ---------------------------------------------------------------------------

QString ProductionLineModel::operatorText() const
{
    return m_operator.isEmpty() ? lineworktext::operatorNotYet : lineworktext::operatorShown(m_operator);
}

// True means the caller may go on at once. False means that the start was stored and the prompt
// raised, so the caller must leave it there: nameOperator() will call it.
bool ProductionLineModel::operatorNamed(const std::function<void()> &then)
{
    if (!m_operator.isEmpty())
        return true;
    // Boards plugged in while the prompt is up wait with the start that asked.
    m_afterNaming = [before = std::move(m_afterNaming), then] {
        if (before)
            before();
        then();
    };
    setOperatorAsked(true);
    return false;
}

void ProductionLineModel::setOperatorAsked(bool asked)
{
    if (asked == m_operatorAsked)
        return;
    m_operatorAsked = asked;
    emit operatorChanged();
}

QString ProductionLineModel::nameOperator(const QString &name)
{
    // Blanks around a name are the typing's, not the name's.
    const QString taken = name.trimmed();
    // The returned text is the fault to show, and an empty one means there is none. A name of
    // blanks only is trimmed to nothing and reported as empty. On a fault the prompt stays up and
    // the waiting starts are kept.
    if (const auto fault = operatorNameFault(taken.toStdString()))
        return *fault == OperatorNameFault::empty ? lineworktext::operatorEmpty : lineworktext::operatorControlCharacter;
    // The work of a running batch stays as it began.
    if (running()) {
        setOperatorAsked(false);
        return {};
    }
    m_operator = taken;
    // Outlives the run: endRun() clears m_operator but not this.
    m_lastOperator = taken;
    if (m_state && m_state->services().preferences)
        m_state->services().preferences->setValue(preferencekeys::lineOperator, taken);
    // Set directly instead of through setOperatorAsked(), which would stay silent if the flag were
    // already false. The name has changed too, so the signal must go out in any case, and once is
    // enough for both.
    m_operatorAsked = false;
    emit operatorChanged();
    // Taken out of the member before it is called, so the same starts cannot run twice. The name
    // is already set by now, so a start that asks operatorNamed() again passes.
    if (const std::function<void()> waiting = std::exchange(m_afterNaming, nullptr))
        waiting();
    return {};
}

void ProductionLineModel::cancelOperator()
{
    // Forgets the starts that waited, so a name given later does not set them off.
    m_afterNaming = nullptr;
    setOperatorAsked(false);
}

// Raises the prompt without storing a start, so naming then only changes the operator unless one
// was already waiting.
void ProductionLineModel::askOperator()
{
    if (!running())
        setOperatorAsked(true);
}

void ProductionLineModel::endRun()
{
    m_afterNaming = nullptr;
    // Makes the next start ask for a name again.
    m_operator.clear();
    m_operatorAsked = false;
    emit operatorChanged();
}
