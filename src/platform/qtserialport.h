#pragma once
#include "serialport.h"

#include <QFileSystemWatcher>

#include <memory>

// The serial ports of the computer through QSerialPort. On Linux the names are device
// paths (/dev/ttyUSB0); any path opens, listed or not (a pty, a /dev/serial/by-id link).
class QtSerialPortProvider : public SerialPortProvider
{
public:
    std::optional<QStringList> portNames() const override;
    std::unique_ptr<SerialLink> open(const QString &name) override;
    PortOpenError lastOpenError() const override { return m_lastOpenError; }
    QHash<QString, QString> portDescriptions() const override;
    bool portsMayHaveChanged() override;

private:
    PortOpenError m_lastOpenError = PortOpenError::none;
    // Watches the device folder once asked; null before, or when it cannot be watched.
    std::unique_ptr<QFileSystemWatcher> m_deviceFolder;
    bool m_watchTried = false;
    bool m_deviceFolderChanged = true;
};
