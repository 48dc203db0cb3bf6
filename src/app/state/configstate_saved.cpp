// The work kept between runs: the saved work in the preference store, the server host
// beside it, and the server token and password in the credential store.
#include "configstate.h"

#include "credentialstore.h"
#include "preferencekeys.h"
#include "preferencestore.h"
#include "saveddata.h"

#include <QPointer>

namespace {

const QString credentialsNotRememberedNotice =
        QStringLiteral("Credential store unavailable: keys will not be remembered after closing");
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

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Kept as stored, also when it is not a plain host: the registration then fails with a
// notice instead of sending the credentials to the default host.
QString storedServer(const PreferenceStore *prefs)
{
    return prefs ? prefs->value(preferencekeys::server).value_or(QString()) : QString();
}

} // namespace

void ConfigState::_loadPreferences()
{
    restoreCredentials();
    loadSavedWork();
}

void ConfigState::loadSavedWork()
{
    PreferenceStore *prefs = m_services.preferences;
    // The host is a plain preference beside the work, shown with it.
    m_server = storedServer(prefs);
    if (!prefs)
        return;
    const QString stored = prefs->value(preferencekeys::dataseved).value_or(QString());
    const StartupRestore restored = restoreAtStart(stored.toStdString());
    restoreWork(restored.values);
    if (restored.unreadableItems > 0)
        emit notice(unreadableItemsNotice(restored.unreadableItems, keepRecordAside(stored)));
    // Far longer than anyone edits: the list stays empty, and the record is kept aside as
    // it stands, so the next save loses nothing of it.
    if (!restored.listRefused.empty())
        emit notice(listRefusedNotice(restored.listRefused, keepRecordAside(stored)));
    // The drawer's two text fields take the names only from a record that was whole.
    if (restored.complete) {
        m_nameEditor = m_name;
        m_companyEditor = m_companyname;
        emit editorsChanged();
    }
    emit changed();
}

// The next save writes the list without the items that were not read: their text is kept
// aside first, under a key of its own that no save touches and no later find replaces.
// The key it is kept under, or nothing when it cannot be stored.
std::optional<QString> ConfigState::keepRecordAside(const QString &record)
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

void ConfigState::restoreWork(const SavedValues &values)
{
    if (values.icon)
        m_icon = fromUtf8(*values.icon);
    if (values.name)
        m_name = fromUtf8(*values.name);
    if (values.companyname)
        m_companyname = fromUtf8(*values.companyname);
    if (values.data)
        m_data = *values.data;
    itemsReplaced();
}

void ConfigState::saveincahe()
{
    PreferenceStore *prefs = m_services.preferences;
    if (!prefs)
        return;
    SavedWork work;
    work.data = m_data;
    work.name = m_name.toStdString();
    work.icon = m_icon.toStdString();
    work.companyname = m_companyname.toStdString();
    work.ctype = ctype().toStdString();
    work.macaddress = macaddress().toStdString();
    work.deviceid = deviceid().toStdString();
    work.devicekey = devicekey().toStdString();
    work.onlinemode = m_onlinemode;
    work.selectedBaudRate = selectedBaudRate().toStdString();
    work.hash = m_hash.toStdString();
    storeSavedData(fromUtf8(savedDataJson(work)));
}

// A failed write keeps the previous record, so the work on screen would be gone at the next
// start without a word: the user is told, once until a save gets through again.
void ConfigState::storeSavedData(const QString &record)
{
    PreferenceStore *prefs = m_services.preferences;
    if (!prefs)
        return;
    const bool stored = prefs->setValue(preferencekeys::dataseved, record);
    if (!stored && !m_saveFailing)
        emit notice(workNotSavedNotice);
    m_saveFailing = !stored;
}

// Old clear-text values are moved first, so the reads below already find them in the
// credential store. When the store cannot be used they serve this run only and stay
// where they are, to be moved by a later run.
void ConfigState::restoreCredentials()
{
    PreferenceStore *prefs = m_services.preferences;
    // A keys file loaded meanwhile brought a newer host.
    if (!m_credentialsFromKeysFile)
        m_server = storedServer(prefs);
    const auto oldKey = prefs ? prefs->value(preferencekeys::oldServerKey) : std::nullopt;
    const auto oldPassword = prefs ? prefs->value(preferencekeys::oldPassword) : std::nullopt;

    // No store at all (a build or test without one): the old values serve this run, silently.
    CredentialStore *store = m_services.credentials;
    if (!store) {
        m_serverKey = oldKey.value_or(QString());
        m_password = oldPassword.value_or(QString());
        return;
    }
    if (oldKey)
        moveOldPreferenceCredential(preferencekeys::oldServerKey, credentialkeys::serverKey);
    if (oldPassword)
        moveOldPreferenceCredential(preferencekeys::oldPassword, credentialkeys::password);

    QPointer<ConfigState> self(this);
    store->read(credentialkeys::serverKey, [self, store, oldKey, oldPassword](const CredentialStore::ReadResult &key) {
        if (!self)
            return;
        store->read(credentialkeys::password, [self, key, oldKey, oldPassword](const CredentialStore::ReadResult &password) {
            if (!self)
                return;
            if (!key.available || !password.available)
                self->credentialStoreUnavailable();
            // A keys file loaded meanwhile is newer than what the store held at start.
            if (self->m_credentialsFromKeysFile)
                return;
            self->m_serverKey = key.value.value_or(oldKey.value_or(QString()));
            self->m_password = password.value.value_or(oldPassword.value_or(QString()));
            if (!self->m_serverKey.isEmpty() && !self->m_password.isEmpty())
                emit self->changed();
        });
    });
}

void ConfigState::moveOldPreferenceCredential(const QString &preferenceKey, const QString &credentialKey)
{
    PreferenceStore *prefs = m_services.preferences;
    const QString value = prefs->value(preferenceKey).value_or(QString());
    QPointer<ConfigState> self(this);
    m_services.credentials->write(credentialKey, value, [self, preferenceKey](bool stored) {
        // Removed only once it is safe in the credential store.
        if (stored && self && self->m_services.preferences)
            self->m_services.preferences->remove(preferenceKey);
    });
}

// Token and password to the credential store, the host to the preference store.
void ConfigState::storeCredentials()
{
    if (m_services.preferences)
        m_services.preferences->setValue(preferencekeys::server, m_server);
    CredentialStore *store = m_services.credentials;
    if (!store)
        return;
    QPointer<ConfigState> self(this);
    const auto whenStored = [self](bool stored) {
        if (!stored && self)
            self->credentialStoreUnavailable();
    };
    store->write(credentialkeys::serverKey, m_serverKey, whenStored);
    store->write(credentialkeys::password, m_password, whenStored);
}

// The credentials stay in the fields for this run; the user is told once.
void ConfigState::credentialStoreUnavailable()
{
    if (m_credentialNoticeShown)
        return;
    m_credentialNoticeShown = true;
    emit notice(credentialsNotRememberedNotice);
}
