#pragma once
#include "boardadapters.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One open serial line to a device. Received bytes arrive as blocks of at most
// `maxBlockSize` bytes, never empty, in order.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxBlockSize = 1200;

    using QObject::QObject;
    ~SerialLink() override = default;

    virtual bool isOpen() const = 0;
    // Closing a closed link does nothing.
    virtual void close() = 0;
    // False when nothing could be handed to the port (closed, gone away).
    virtual bool write(const QByteArray &bytes) = 0;

signals:
    void dataReceived(const QByteArray &block);
    // The device went away (cable pulled, adapter removed); the link is closed.
    void closed(const QString &reason);
};

// Why a port did not open. `busy`: another program holds it (the system said EBUSY, or its
// lock file is taken); never a question of permission.
enum class PortOpenError { none, notFound, permission, busy, other };

// The ports and what is known of their adapters, from one look at the computer.
struct PortListing {
    // No value when the list cannot be read at all.
    std::optional<QStringList> names;
    QHash<QString, QString> descriptions;
    // The USB adapter behind each port that has one.
    QHash<QString, UsbId> usbIds;
};

// Lists the computer's serial ports and opens them with the device's line settings.
class SerialPortProvider
{
public:
    virtual ~SerialPortProvider() = default;
    // Port names as the user picks them; no value when the list cannot be read at all.
    virtual std::optional<QStringList> portNames() const = 0;
    // No link when the port cannot be opened (absent, busy, refused).
    virtual std::unique_ptr<SerialLink> open(const QString &name) = 0;
    // Why the last open() gave no link.
    virtual PortOpenError lastOpenError() const { return PortOpenError::other; }
    // The adapter behind each listed port as the user knows it, by port name ("CP2102 USB
    // to UART Bridge (10c4:ea60)"); a port missing here has nothing known about it.
    virtual QHash<QString, QString> portDescriptions() const { return {}; }
    // The USB vendor and product id of each listed port's adapter; a port missing here is
    // not on USB (or its ids are not known).
    virtual QHash<QString, UsbId> portUsbIds() const { return {}; }
    // True when another program has the port open now, as far as the system lets us see;
    // false when it cannot be told. The look may take seconds: it is made off the window's
    // thread (PortHolderScan), so it must be safe to call from any thread.
    virtual bool heldByAnotherProgram(const QString &name) const
    {
        Q_UNUSED(name);
        return false;
    }
    // False only when the list cannot have changed since the last call (nothing was added to
    // or taken from the device folder): a look every few seconds then costs nothing.
    virtual bool portsMayHaveChanged() { return true; }
    // The names and descriptions, handed to `done` on the caller's thread while `context`
    // lives. A provider whose listing is slow reads it on a thread of its own, so the window
    // is not held up; this one answers at once.
    virtual void listPorts(QObject *context, std::function<void(const PortListing &)> done)
    {
        Q_UNUSED(context);
        const std::optional<QStringList> names = portNames();
        if (!names || names->isEmpty()) {
            done({names, {}, {}});
            return;
        }
        done({names, portDescriptions(), portUsbIds()});
    }
};
