#pragma once
#include "credentialstore.h"

#include <QMap>

// An in-memory credential store that answers at once. `available` false answers every
// call as a store that cannot be used (no Secret Service, locked, timed out).
class FakeCredentialStore : public CredentialStore
{
public:
    QMap<QString, QString> values;
    bool available = true;
    int reads = 0;
    int writes = 0;

    void read(const QString &key, ReadDone done) override
    {
        ++reads;
        ReadResult result;
        result.available = available;
        if (available && values.contains(key))
            result.value = values.value(key);
        done(result);
    }
    void write(const QString &key, const QString &value, WriteDone done) override
    {
        ++writes;
        if (available)
            values.insert(key, value);
        done(available);
    }
    void remove(const QString &key, WriteDone done) override
    {
        if (available)
            values.remove(key);
        done(available);
    }
};
