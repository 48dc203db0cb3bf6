#pragma once
#include "serialport.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

// The serial ports of the computer through QSerialPort. On Linux the names are device
// paths (/dev/ttyUSB0); any path opens, listed or not (a pty, a /dev/serial/by-id link).
class QtSerialPortProvider : public SerialPortProvider
{
public:
    QtSerialPortProvider() = default;
    QtSerialPortProvider(const QtSerialPortProvider &) = delete;
    QtSerialPortProvider &operator=(const QtSerialPortProvider &) = delete;
    // Waits for a listing still being read.
    ~QtSerialPortProvider() override;

    std::optional<QStringList> portNames() const override;
    std::unique_ptr<SerialLink> open(const QString &name) override;
    PortOpenError lastOpenError() const override { return m_lastOpenError; }
    // Seen through the other processes' open descriptors (see portholders.h).
    bool heldByAnotherProgram(const QString &name) const override;
    bool portsMayHaveChanged() override;
    // Reading every tty's details takes tens of milliseconds: it runs on a thread, and asks
    // that come while it runs are answered by the same look.
    void listPorts(QObject *context, std::function<void(const PortListing &)> done) override;

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void(const PortListing &)> done;
    };
    void listingRead(const PortListing &listing);

    std::unique_ptr<QThread> m_lister;
    std::vector<Waiting> m_waiting;
    QObject m_listingContext; // receives the finished listing on this thread
    PortOpenError m_lastOpenError = PortOpenError::none;
    // Watches the device folder once asked; null before, or when it cannot be watched.
    std::unique_ptr<QFileSystemWatcher> m_deviceFolder;
    bool m_watchTried = false;
    bool m_deviceFolderChanged = true;
};
