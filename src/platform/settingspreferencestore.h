#pragma once
#include "preferencestore.h"

#include <QSettings>

#include <memory>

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
    std::unique_ptr<QSettings> makeSettings() const;

    QString m_iniFile; // "" = the user's configuration folder
    std::unique_ptr<QSettings> m_settings;
    bool m_lastWriteFailed = false;
};
