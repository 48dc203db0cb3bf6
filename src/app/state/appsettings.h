#pragma once
#include <QByteArray>
#include <QString>

class PreferenceStore;

// Settings of the installation, read from the preference store under "settings/".
// Each has a built-in default so the program works without any of them set.
struct AppSettings {
    // Host (optionally host:port) of the default registration endpoint.
    QString registrationHost = QStringLiteral("api.daz-uvezer.com");
    // The "api" value of the registration form.
    QString api = QStringLiteral("rffstxjwnqydpk");
    // Key (32 bytes) and IV (16 bytes) of configuration files, as hex in the store. The
    // defaults keep files readable between installations: they protect against casual
    // reading only.
    QByteArray zozKey;
    QByteArray zozIv;
    // An extra certificate-authority file to trust for a private registration server; for the
    // shared registry's server it takes the place of the system's authorities.
    QString caFile;
    // Time-out of the registration request, in seconds.
    int requestTimeoutSeconds = 30;
    // Where "ved.oza" is looked for after the working directory and the program's folder.
    QString flasherPath;
    // Wait between the flasher's reset line and the reconnect, in milliseconds.
    int flasherResetWaitMs = 4000;
    // A flasher that writes no line for this long is taken as hung and ended, in seconds.
    // Erasing a large flash says nothing for up to a minute.
    int flasherSilenceSeconds = 120;
    // The line's shared registry: a PostgreSQL connection URI without a password; "" keeps
    // the devices in data.json alone.
    QString registryUrl;
    // The longest wait for the shared registry's server: the login, and each statement.
    int registryTimeoutSeconds = 30;
    // The name this station gives its records in the shared registry; default the host name.
    QString stationName;

    static AppSettings load(const PreferenceStore *store);
};

namespace settingskeys {
inline const QString registrationHost = QStringLiteral("settings/registrationHost");
inline const QString api = QStringLiteral("settings/api");
inline const QString zozKey = QStringLiteral("settings/zozKeyHex");
inline const QString zozIv = QStringLiteral("settings/zozIvHex");
inline const QString caFile = QStringLiteral("settings/caFile");
inline const QString requestTimeoutSeconds = QStringLiteral("settings/requestTimeoutSeconds");
inline const QString flasherPath = QStringLiteral("settings/flasherPath");
inline const QString flasherResetWaitMs = QStringLiteral("settings/flasherResetWaitMs");
inline const QString flasherSilenceSeconds = QStringLiteral("settings/flasherSilenceSeconds");
inline const QString registryUrl = QStringLiteral("settings/registryUrl");
inline const QString registryTimeoutSeconds = QStringLiteral("settings/registryTimeoutSeconds");
inline const QString stationName = QStringLiteral("settings/stationName");
}
