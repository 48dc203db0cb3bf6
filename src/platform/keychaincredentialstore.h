#pragma once
#include "credentialstore.h"

// The credential storage through QtKeychain (the Secret Service on Linux). Never falls
// back to a plain file. Any failure but "nothing stored" counts as unavailable: without a
// Secret Service QtKeychain reports a generic error, not "no backend".
class KeychainCredentialStore : public CredentialStore
{
public:
    // A locked keyring may wait for a password prompt for minutes; after `timeoutMs`
    // without an answer the job counts as unavailable (a late answer is dropped).
    static constexpr int defaultTimeoutMs = 5000;
    explicit KeychainCredentialStore(QString service = QStringLiteral("DAZ Uvezer"),
                                     int timeoutMs = defaultTimeoutMs);

    void read(const QString &key, ReadDone done) override;
    void write(const QString &key, const QString &value, WriteDone done) override;
    void remove(const QString &key, WriteDone done) override;

private:
    QString m_service;
    int m_timeoutMs;
};
