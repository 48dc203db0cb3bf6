#pragma once
#include "qtserialport.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <atomic>

// Lists the names a test sets (no value = the list cannot be read), with the USB ids a test
// gives them (a pseudo-terminal has none), and opens ports with the real QSerialPort
// adapter, so a pseudo-terminal behaves as a USB adapter would; whether another program
// holds a port is the real adapter's look too.
// Every block a link delivers is recorded, which lets a test wait until the program has
// read what the device wrote. Each look for another program's hold is counted, and counted
// apart when it ran on the program's main (window) thread, where it must never run.
class TestSerialPorts : public SerialPortProvider
{
public:
    std::optional<QStringList> names = QStringList{};
    QHash<QString, QString> descriptions;
    QHash<QString, UsbId> usbIds;
    QList<QByteArray> delivered;
    int opened = 0;
    mutable std::atomic<int> holderLooks = 0;
    mutable std::atomic<int> holderLooksOnMainThread = 0;

    qsizetype deliveredBytes() const
    {
        qsizetype total = 0;
        for (const QByteArray &block : delivered)
            total += block.size();
        return total;
    }

    std::optional<QStringList> portNames() const override { return names; }
    QHash<QString, QString> portDescriptions() const override { return descriptions; }
    QHash<QString, UsbId> portUsbIds() const override { return usbIds; }
    bool heldByAnotherProgram(const QString &name) const override
    {
        ++holderLooks;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++holderLooksOnMainThread;
        return m_real.heldByAnotherProgram(name);
    }
    PortOpenError lastOpenError() const override { return m_real.lastOpenError(); }

    std::unique_ptr<SerialLink> open(const QString &name) override
    {
        std::unique_ptr<SerialLink> link = m_real.open(name);
        if (link) {
            ++opened;
            QObject::connect(link.get(), &SerialLink::dataReceived, link.get(),
                             [this](const QByteArray &block) { delivered << block; });
        }
        return link;
    }

private:
    QtSerialPortProvider m_real;
};
