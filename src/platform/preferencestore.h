#pragma once
#include <QString>

#include <optional>

// The key-value preference store of text values ("dataseved", "server", settings).
// Never holds the server token or password: those go to the credential store.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
    // False when the store could not be written.
    virtual bool setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};
