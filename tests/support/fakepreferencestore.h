/*
 * Keeps preferences in a map that a test can also fill or read directly, which leaves the write
 * count alone.
 */
#pragma once
#include "preferencestore.h"

#include <QMap>

// An in-memory preference store; `failWrites` makes every write fail.
class FakePreferenceStore : public PreferenceStore
{
public:
    QMap<QString, QString> values;
    bool failWrites = false;
    int writes = 0;

    std::optional<QString> value(const QString &key) const override
    {
        auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return *it;
    }
    bool setValue(const QString &key, const QString &value) override
    {
        if (failWrites)
            return false;
        // A refused write returns before this, so the count holds stored values only, not
        // removals.
        ++writes;
        values.insert(key, value);
        return true;
    }
    void remove(const QString &key) override { values.remove(key); }
};
