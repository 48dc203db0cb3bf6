#pragma once
#include "platformservices.h"
#include "saveddata.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
struct KeysFileRead;

// What the saved work needs of the work it keeps; the work stays its owner's.
struct SavedWorkHooks {
    // The work as it stands, for the record.
    std::function<SavedRecord()> work;
    // Puts a stored record's icon, names and item list (what a restart brings back) on screen.
    std::function<void(const SavedValues &)> restore;
};

// The work kept between runs: the record "dataseved" in the preference store, the server
// host beside it, and the server token and password in the credential store.
class SavedWork : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString server READ server NOTIFY credentialsChanged)
    Q_PROPERTY(QString serverKeyMasked READ serverKeyMasked NOTIFY credentialsChanged)

public:
    SavedWork(PlatformServices services, SavedWorkHooks hooks, QObject *parent = nullptr);

    // --- the record -----------------------------------------------------------------------
    // Restores the stored work (icon, names, item list) and the host; a record read only in
    // part is kept aside first, so the next save loses nothing of it.
    void load();
    // Writes the work under "dataseved"; a failed write leaves the previous record.
    void save();
    // The device's name, company and icon are saved a moment after their last change.
    void saveSoon();
    // A save still waiting is done now.
    void flushSave();
    // Stores `record` as it stands.
    void store(const QString &record);
    // The record as stored, none when there is none.
    std::optional<QString> storedRecord() const;
    // Puts back a record as it was stored (none: there was no record).
    void putBack(const std::optional<QString> &record);
    // The last save of the work failed (the user has been told once).
    bool saveFailing() const { return m_saveFailing; }

    // --- the credentials ------------------------------------------------------------------
    QString serverKey() const { return m_serverKey; }
    QString serverKeyMasked() const { return QString(m_serverKey.size(), QChar(0x2022)); }
    QString password() const { return m_password; }
    QString server() const { return m_server; }
    // Reads the token and password from the credential store (moving old clear-text ones
    // there first) and the host from the preference store; the store answers later.
    void restoreCredentials();
    // A keys file's credentials: set as read, stored only when the file gave all three and
    // token and password are filled in. Newer than what the store answers later.
    void takeKeysFile(const KeysFileRead &read);
    // For this run only, kept in memory (a station's passes take them from one place).
    void useCredentials(const QString &serverKey, const QString &password, const QString &server);

signals:
    void notice(const QString &text);
    // A stored record was put on screen; `whole` when every member of it was read.
    void loaded(bool whole);
    void credentialsChanged();
    void saveFailingChanged();

private:
    std::optional<QString> keepRecordAside(const QString &record);
    void moveOldPreferenceCredential(const QString &preferenceKey, const QString &credentialKey);
    void storeCredentials();
    void credentialStoreUnavailable();

    PlatformServices m_services;
    SavedWorkHooks m_hooks;
    QTimer *m_detailsSave = nullptr;
    bool m_saveFailing = false;
    QString m_serverKey;
    QString m_password;
    QString m_server;
    // The credentials came from a keys file: a late start-up read must not replace them.
    bool m_credentialsFromKeysFile = false;
    bool m_credentialNoticeShown = false;
};
