#include "settingspreferencestore.h"

SettingsPreferenceStore::SettingsPreferenceStore() = default;

SettingsPreferenceStore::SettingsPreferenceStore(const QString &iniFile)
    : m_settings(iniFile, QSettings::IniFormat)
{
}

std::optional<QString> SettingsPreferenceStore::value(const QString &key) const
{
    const QVariant v = m_settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsPreferenceStore::setValue(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}
