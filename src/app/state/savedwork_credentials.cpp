// The credentials kept between runs: the server token and password in the credential store,
// the host in the preference store. They are never logged or shown (the drawer masks the key).
#include "savedwork.h"

#include "credentialstore.h"
#include "keysfile.h"
#include "preferencekeys.h"
#include "preferencestore.h"

#include <QPointer>

namespace {

const QString credentialsNotRememberedNotice =
        QStringLiteral("Credential store unavailable: keys will not be remembered after closing");

// Kept as stored, also when it is not a plain host: the registration then fails with a
// notice instead of sending the credentials to the default host.
QString storedServerHost(const PreferenceStore *prefs)
{
    return prefs ? prefs->value(preferencekeys::server).value_or(QString()) : QString();
}

} // namespace

// Old clear-text values are moved first, so the reads below already find them in the
// credential store. When the store cannot be used they serve this run only and stay
// where they are, to be moved by a later run.
void SavedWork::restoreCredentials()
{
    PreferenceStore *prefs = m_services.preferences;
    // A keys file loaded meanwhile brought a newer host.
    if (!m_credentialsFromKeysFile)
        m_server = storedServerHost(prefs);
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

    QPointer<SavedWork> self(this);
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
                emit self->credentialsChanged();
        });
    });
}

void SavedWork::moveOldPreferenceCredential(const QString &preferenceKey, const QString &credentialKey)
{
    PreferenceStore *prefs = m_services.preferences;
    const QString value = prefs->value(preferenceKey).value_or(QString());
    QPointer<SavedWork> self(this);
    m_services.credentials->write(credentialKey, value, [self, preferenceKey](bool stored) {
        // Removed only once it is safe in the credential store.
        if (stored && self && self->m_services.preferences)
            self->m_services.preferences->remove(preferenceKey);
    });
}

// A file that ends early keeps what it gave for this run but stores nothing.
void SavedWork::takeKeysFile(const KeysFileRead &read)
{
    if (!read.token)
        return;
    m_credentialsFromKeysFile = true;
    m_serverKey = QString::fromStdString(*read.token);
    if (read.password)
        m_password = QString::fromStdString(*read.password);
    if (!read.server)
        return;
    m_server = QString::fromStdString(*read.server);
    if (m_serverKey.isEmpty() || m_password.isEmpty())
        return;
    storeCredentials();
    emit credentialsChanged();
}

void SavedWork::useCredentials(const QString &serverKey, const QString &password, const QString &server)
{
    m_serverKey = serverKey;
    m_password = password;
    m_server = server;
}

// Token and password to the credential store, the host to the preference store.
void SavedWork::storeCredentials()
{
    if (m_services.preferences)
        m_services.preferences->setValue(preferencekeys::server, m_server);
    CredentialStore *store = m_services.credentials;
    if (!store)
        return;
    QPointer<SavedWork> self(this);
    const auto whenStored = [self](bool stored) {
        if (!stored && self)
            self->credentialStoreUnavailable();
    };
    store->write(credentialkeys::serverKey, m_serverKey, whenStored);
    store->write(credentialkeys::password, m_password, whenStored);
}

// The credentials stay in the fields for this run; the user is told once.
void SavedWork::credentialStoreUnavailable()
{
    if (m_credentialNoticeShown)
        return;
    m_credentialNoticeShown = true;
    emit notice(credentialsNotRememberedNotice);
}
