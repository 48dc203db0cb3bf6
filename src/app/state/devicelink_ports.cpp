// The port list and its watch: what is plugged in, what each adapter is, and connecting a
// device that appears when the user asked for it.
#include "devicelink.h"

#include "boardadapters.h"
#include "portholderscan.h"
#include "porttexts.h"
#include "preferencekeys.h"
#include "preferencestore.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPortWatch, "daz.portwatch", QtWarningMsg)  // off unless asked for

const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");
} // namespace

void DeviceLink::listPorts()
{
    if (!m_services.serial) {
        setAvailablePorts({});
        emit portsChanged();
        return;
    }
    // This look takes in every change so far: the port watch relists only after the next.
    m_services.serial->portsMayHaveChanged();
    m_services.serial->listPorts(this, [this](const PortListing &listing) {
        setAvailablePorts(listing);
        emit portsChanged();
    });
}

QStringList DeviceLink::portsShown(const std::optional<QStringList> &names)
{
    // No list at all, or one blank entry when there is no port.
    if (!names)
        return {};
    return names->isEmpty() ? QStringList{QString()} : *names;
}

void DeviceLink::setAvailablePorts(const PortListing &listing)
{
    m_availablePorts = portsShown(listing.names);
    m_portDescriptions = listing.descriptions;
    m_portUsbIds = listing.usbIds;
    // A listing that could not be read leaves the known ports: they did not go away.
    if (listing.names) {
        m_knownPorts = *listing.names;
        m_portsListed = true;
    }
}

QVariantList DeviceLink::portChoices() const
{
    QVariantList choices;
    for (const QString &name : m_availablePorts) {
        const QString description = m_portDescriptions.value(name);
        choices.append(QVariantMap{
            {QStringLiteral("path"), name},
            {QStringLiteral("label"), description.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + description},
            {QStringLiteral("adapter"), description},
        });
    }
    return choices;
}

QString DeviceLink::portDescription(const QString &port) const
{
    return m_portDescriptions.value(port);
}

bool DeviceLink::portOnBoardAdapter(const QString &port) const
{
    const auto usbId = m_portUsbIds.constFind(port);
    return usbId != m_portUsbIds.constEnd() && isBoardAdapter(*usbId);
}

void DeviceLink::recheckPorts()
{
    if (!m_services.serial)
        return;
    // Nothing came or went since the last look.
    if (m_portsListed && !m_services.serial->portsMayHaveChanged())
        return;
    m_services.serial->listPorts(this, [this](const PortListing &listing) {
        const QStringList appeared = appearedPorts(listing.names);
        if (portsShown(listing.names) == m_availablePorts && appeared.isEmpty())
            return;
        setAvailablePorts(listing);
        emit portsChanged();
        if (m_autoConnect)
            connectNewPort(appeared);
    });
}

QStringList DeviceLink::appearedPorts(const std::optional<QStringList> &names) const
{
    QStringList appeared;
    // Before the first listing every port would look new; an unreadable one tells nothing.
    if (!m_portsListed || !names)
        return appeared;
    for (const QString &name : *names) {
        if (!name.isEmpty() && !m_knownPorts.contains(name))
            appeared << name;
    }
    return appeared;
}

QString DeviceLink::linkBusyWith() const
{
    if (const QString busy = m_busyCheck ? m_busyCheck() : QString(); !busy.isEmpty())
        return busy;
    // The device the user is working with is not dropped for one that was plugged in.
    if (linkOpen())
        return porttext::portIsConnected(m_selectedPort);
    return {};
}

QString DeviceLink::newPortRefusal(const QString &port, const QStringList &held) const
{
    if (!portOnBoardAdapter(port))
        return porttext::newDeviceNotABoard(port);
    // Opening it would raise its lines, change its speed and take its pending input from
    // under the other program.
    if (held.contains(port))
        return porttext::newDeviceInUse(port);
    return {};
}

bool DeviceLink::leaveNewPortsAlone(const QStringList &appeared)
{
    const QString busyWith = linkBusyWith();
    if (busyWith.isEmpty())
        return false;
    for (const QString &port : appeared)
        emit notice(porttext::newDeviceLeftAlone(port, busyWith));
    return true;
}

// One link at a time: the first new port that may be connected takes it, the same way the
// user's Connect does. Who holds the ports on a board's adapter is looked up on a thread
// (seconds on a busy machine); the choice is made once the answer is back.
void DeviceLink::connectNewPort(const QStringList &appeared)
{
    // Whoever takes them starts its own work on them.
    if (appeared.isEmpty() || m_newPortsTakenElsewhere || leaveNewPortsAlone(appeared))
        return;
    QStringList boards;
    for (const QString &port : appeared)
        if (portOnBoardAdapter(port))
            boards << port;
    if (boards.isEmpty())
        return connectFirstNewPort(appeared, {});
    if (!m_holderScan)
        m_holderScan = new PortHolderScan(m_services.serial, this);
    m_holderScan->look(boards, [this, appeared](const QStringList &held) {
        // The link may have been taken, or another part may have taken over, while it looked.
        if (m_newPortsTakenElsewhere || leaveNewPortsAlone(appeared))
            return;
        connectFirstNewPort(appeared, held);
    });
}

void DeviceLink::connectFirstNewPort(const QStringList &appeared, const QStringList &held)
{
    QString chosen;
    for (const QString &port : appeared) {
        if (const QString refusal = newPortRefusal(port, held); !refusal.isEmpty()) {
            qCInfo(lcPortWatch) << "new port" << port << "left alone";
            emit notice(refusal);
        } else if (chosen.isEmpty()) {
            chosen = port;
            qCInfo(lcPortWatch) << "new port" << port << "connecting";
            emit notice(porttext::newDeviceConnecting(port));
        } else {
            emit notice(porttext::newDeviceNotConnected(port));
        }
    }
    if (chosen.isEmpty())
        return;
    choosePort(chosen);
    connectPort();
}

void DeviceLink::setAutoConnectNewDevices(bool on)
{
    if (on == m_autoConnect)
        return;
    m_autoConnect = on;
    // The ports there now are not new: only one that appears from here on is.
    if (on && m_portsListed)
        listPorts();
    if (PreferenceStore *prefs = m_services.preferences) {
        if (!prefs->setValue(preferencekeys::autoConnectNewDevices, on ? trueText : falseText))
            emit notice(porttext::autoConnectNotRemembered);
    }
    emit autoConnectChanged();
}
