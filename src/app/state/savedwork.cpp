// The saved-work record "dataseved" in the preference store.
#include "savedwork.h"

#include "preferencekeys.h"
#include "preferencestore.h"

#include <QTimer>

namespace {

// Typing saves once the user pauses, not on every key.
constexpr int detailsSaveDelayMs = 400;

const QString workNotSavedNotice =
        QStringLiteral("Cannot save the work: the settings file cannot be written");

QString unreadableItemsNotice(std::size_t count, const std::optional<QString> &keptUnder)
{
    const QString left = QStringLiteral("%1 saved item(s) could not be read and were left out; ").arg(count);
    if (!keptUnder)
        return left + QStringLiteral("the saved record could not be kept aside");
    return left + QStringLiteral("the saved record is kept unchanged under the setting \"%1\"").arg(*keptUnder);
}

QString listRefusedNotice(const std::string &reason, const std::optional<QString> &keptUnder)
{
    const QString refused = QStringLiteral("The saved item list was not loaded: %1; ").arg(QString::fromStdString(reason));
    if (!keptUnder)
        return refused + QStringLiteral("the saved record could not be kept aside");
    return refused + QStringLiteral("the saved record is kept unchanged under the setting \"%1\"").arg(*keptUnder);
}

} // namespace

SavedWork::SavedWork(PlatformServices services, SavedWorkHooks hooks, QObject *parent)
    : QObject(parent), m_services(services), m_hooks(std::move(hooks))
{
}

void SavedWork::load()
{
    PreferenceStore *prefs = m_services.preferences;
    // The host is a plain preference beside the work, shown with it.
    m_server = prefs ? prefs->value(preferencekeys::server).value_or(QString()) : QString();
    if (!prefs)
        return;
    const QString stored = prefs->value(preferencekeys::dataseved).value_or(QString());
    const StartupRestore restored = restoreAtStart(stored.toStdString());
    if (m_hooks.restore)
        m_hooks.restore(restored.values);
    if (restored.unreadableItems > 0)
        emit notice(unreadableItemsNotice(restored.unreadableItems, keepRecordAside(stored)));
    // Far longer than anyone edits: the list stays empty, and the record is kept aside as
    // it stands, so the next save loses nothing of it.
    if (!restored.listRefused.empty())
        emit notice(listRefusedNotice(restored.listRefused, keepRecordAside(stored)));
    emit loaded(restored.complete);
}

// The next save writes the list without the items that were not read: their text is kept
// aside first, under a key of its own that no save touches and no later find replaces.
// The key it is kept under, or nothing when it cannot be stored.
std::optional<QString> SavedWork::keepRecordAside(const QString &record)
{
    PreferenceStore *prefs = m_services.preferences;
    for (int n = 1; n <= 100; ++n) {
        const QString key = n == 1 ? preferencekeys::unreadableWork : preferencekeys::unreadableWork + QString::number(n);
        const auto held = prefs->value(key);
        if (held && *held != record)
            continue;
        if (held || prefs->setValue(key, record))
            return key;
        break;
    }
    return std::nullopt;
}

void SavedWork::save()
{
    if (!m_services.preferences || !m_hooks.work)
        return;
    store(QString::fromStdString(savedDataJson(m_hooks.work())));
}

// What the user typed must be there after a restart even when no item changes first.
void SavedWork::saveSoon()
{
    if (!m_detailsSave) {
        m_detailsSave = new QTimer(this);
        m_detailsSave->setSingleShot(true);
        m_detailsSave->setInterval(detailsSaveDelayMs);
        connect(m_detailsSave, &QTimer::timeout, this, &SavedWork::save);
    }
    m_detailsSave->start();
}

void SavedWork::flushSave()
{
    if (m_detailsSave && m_detailsSave->isActive()) {
        m_detailsSave->stop();
        save();
    }
}

// A failed write keeps the previous record, so the work on screen would be gone at the next
// start without a word: the user is told, once until a save gets through again.
void SavedWork::store(const QString &record)
{
    PreferenceStore *prefs = m_services.preferences;
    if (!prefs)
        return;
    const bool stored = prefs->setValue(preferencekeys::dataseved, record);
    if (!stored && !m_saveFailing)
        emit notice(workNotSavedNotice);
    const bool failingBefore = m_saveFailing;
    m_saveFailing = !stored;
    if (m_saveFailing != failingBefore)
        emit saveFailingChanged();
}

std::optional<QString> SavedWork::storedRecord() const
{
    if (!m_services.preferences)
        return std::nullopt;
    return m_services.preferences->value(preferencekeys::dataseved);
}

// The record goes back as it was stored, not written anew: a save now could differ from it
// (a record of an older program, items this one could not read).
void SavedWork::putBack(const std::optional<QString> &record)
{
    PreferenceStore *prefs = m_services.preferences;
    if (!prefs)
        return;
    if (record)
        store(*record);
    else
        prefs->remove(preferencekeys::dataseved);
}
