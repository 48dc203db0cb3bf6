#pragma once
#include "keychaincredentialstore.h"
#include "networkhttpclient.h"
#include "platformservices.h"
#include "qmlfiledialogs.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"

#include <memory>

// The real platform adapters of the program, alive for the whole run. Each adapter is
// created here and handed to ConfigState through services().
class PlatformAdapters
{
public:
    PlatformAdapters();
    ~PlatformAdapters();
    PlatformAdapters(const PlatformAdapters &) = delete;
    PlatformAdapters &operator=(const PlatformAdapters &) = delete;

    PlatformServices services() const;

private:
    // One owning member per adapter (std::unique_ptr), filled in the constructor.
    // The user's preference store (QSettings) and the Secret Service for the credentials.
    std::unique_ptr<SettingsPreferenceStore> m_preferences = std::make_unique<SettingsPreferenceStore>();
    std::unique_ptr<KeychainCredentialStore> m_credentials = std::make_unique<KeychainCredentialStore>();
    // The serial ports (QSerialPort) and the launcher of the firmware flasher (QProcess).
    std::unique_ptr<QtSerialPortProvider> m_serial = std::make_unique<QtSerialPortProvider>();
    std::unique_ptr<QtProcessLauncher> m_processes = std::make_unique<QtProcessLauncher>();
    // The native file dialogs the main window hosts, and the HTTPS client of the registration.
    std::unique_ptr<QmlFileDialogs> m_fileDialogs = std::make_unique<QmlFileDialogs>(nullptr);
    std::unique_ptr<NetworkHttpClient> m_http = std::make_unique<NetworkHttpClient>();
};
