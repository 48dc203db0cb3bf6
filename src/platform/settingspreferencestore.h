#pragma once
#include "preferencestore.h"

#include <QSettings>

// The program's preference store: QSettings in the user's configuration folder
// (~/.config/DAZ/DAZ Uvezer.conf on Linux), or a given file for tests and tools.
class SettingsPreferenceStore : public PreferenceStore
{
public:
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString &iniFile);

    std::optional<QString> value(const QString &key) const override;
    bool setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    mutable QSettings m_settings;
};
