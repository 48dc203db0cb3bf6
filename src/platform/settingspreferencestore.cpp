#include "settingspreferencestore.h"

SettingsPreferenceStore::SettingsPreferenceStore() : m_settings(makeSettings()) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &iniFile)
    : m_iniFile(iniFile), m_settings(makeSettings())
{
}

std::unique_ptr<QSettings> SettingsPreferenceStore::makeSettings() const
{
    return m_iniFile.isEmpty() ? std::make_unique<QSettings>()
                               : std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
}

std::optional<QString> SettingsPreferenceStore::value(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsPreferenceStore::setValue(const QString &key, const QString &value)
{
    // QSettings goes on reporting its first error for good, even after later writes got
    // through: after a failure a fresh one tells about the next write alone. Values that
    // did not reach the disk stay in Qt's cache of the file and go out with that write.
    if (m_lastWriteFailed)
        m_settings = makeSettings();
    m_settings->setValue(key, value);
    m_settings->sync();
    m_lastWriteFailed = m_settings->status() != QSettings::NoError;
    return !m_lastWriteFailed;
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}
