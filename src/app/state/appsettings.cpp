/*
 * Builds the installation's settings from the preference store, taking a built-in default for each
 * value that is absent or does not pass its check. Small helpers read text, numbers and hex bytes,
 * and load() puts them together, adding bounds where a wait must not be endless.
 */
#include "appsettings.h"

#include "preferencestore.h"

#include <QSysInfo>

#include <algorithm>

namespace {

// Built-in key and IV of configuration files; a setting may replace them.
const QByteArray defaultZozKey = QByteArray::fromHex(
    "5a4f5a2d6465766963652d636f6e6669672d6b65792d323032342d76312d2121");
const QByteArray defaultZozIv = QByteArray::fromHex("5a4f5a2d636f6e6669672d69762d3031");

QString storedText(const PreferenceStore *store, const QString &key, const QString &fallback)
{
    // Without a store every setting falls back, so load(nullptr) gives the defaults.
    if (!store)
        return fallback;
    const auto v = store->value(key);
    return v && !v->isEmpty() ? *v : fallback;
}

// Zero passes and is returned as it is; a negative number, text or a value too large for int gives
// the fallback.
int positiveNumber(const PreferenceStore *store, const QString &key, int fallback)
{
    bool ok = false;
    const int n = storedText(store, key, QString()).toInt(&ok);
    return ok && n >= 0 ? n : fallback;
}

// The fallback also sets the required length: an IV of 30 hex digits decodes to 15 bytes, not 16,
// so the default stays.
QByteArray hexBytes(const PreferenceStore *store, const QString &key, const QByteArray &fallback)
{
    const QByteArray bytes = QByteArray::fromHex(storedText(store, key, QString()).toLatin1());
    return bytes.size() == fallback.size() ? bytes : fallback;
}

constexpr int maxFlasherSilenceSeconds = 24 * 60 * 60;

} // namespace

AppSettings AppSettings::load(const PreferenceStore *store)
{
    AppSettings s;
    s.registrationHost = storedText(store, settingskeys::registrationHost, s.registrationHost);
    s.api = storedText(store, settingskeys::api, s.api);
    s.zozKey = hexBytes(store, settingskeys::zozKey, defaultZozKey);
    s.zozIv = hexBytes(store, settingskeys::zozIv, defaultZozIv);
    s.caFile = storedText(store, settingskeys::caFile, QString());
    s.requestTimeoutSeconds = positiveNumber(store, settingskeys::requestTimeoutSeconds, s.requestTimeoutSeconds);
    s.flasherPath = storedText(store, settingskeys::flasherPath, QString());
    s.flasherResetWaitMs = positiveNumber(store, settingskeys::flasherResetWaitMs, s.flasherResetWaitMs);
    // No bound at all would let a hung flasher keep its port for ever; a day is the most.
    if (const int silence = positiveNumber(store, settingskeys::flasherSilenceSeconds, 0); silence > 0)
        s.flasherSilenceSeconds = std::min(silence, maxFlasherSilenceSeconds);
    // Trimming comes after the empty check, so a value of blanks alone also ends as "", the same
    // as no registry.
    s.registryUrl = storedText(store, settingskeys::registryUrl, QString()).trimmed();
    // No wait is unbounded: 0 is no setting.
    s.registryTimeoutSeconds = positiveNumber(store, settingskeys::registryTimeoutSeconds, s.registryTimeoutSeconds);
    // The member already holds the stored 0 here, so the default comes from a fresh AppSettings.
    if (s.registryTimeoutSeconds == 0)
        s.registryTimeoutSeconds = AppSettings().registryTimeoutSeconds;
    s.stationName = storedText(store, settingskeys::stationName, QSysInfo::machineHostName());
    return s;
}
