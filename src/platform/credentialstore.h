#pragma once
#include <QString>

#include <functional>
#include <optional>

// The platform's protected credential storage, for the server token and passwords only.
// Every call returns at once and answers exactly once, later, on the calling thread.
class CredentialStore
{
public:
    // `available` false: no usable storage (none installed, locked, no answer in time).
    // Otherwise `value` is the stored text, or none when nothing is stored under the key.
    struct ReadResult {
        bool available = false;
        std::optional<QString> value;
    };
    using ReadDone = std::function<void(const ReadResult &result)>;
    // True when the storage took the change.
    using WriteDone = std::function<void(bool ok)>;

    virtual ~CredentialStore() = default;
    virtual void read(const QString &key, ReadDone done) = 0;
    virtual void write(const QString &key, const QString &value, WriteDone done) = 0;
    // Removing a key that holds nothing succeeds.
    virtual void remove(const QString &key, WriteDone done) = 0;
};

// The keys the program keeps in the credential storage.
namespace credentialkeys {
inline const QString serverKey = QStringLiteral("serverKey");
inline const QString password = QStringLiteral("password");
// The password of the shared registry's database login.
inline const QString registryPassword = QStringLiteral("registryPassword");
}
