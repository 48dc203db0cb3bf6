// What the main screen itself asks of the state beyond the operations of the other areas.
#include "configstate.h"

#include "linetexts.h"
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

void ConfigState::recheckPorts()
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
        emit changed();
        if (m_autoConnect)
            connectNewPort(appeared);
    });
}

QStringList ConfigState::appearedPorts(const std::optional<QStringList> &names) const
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

QString ConfigState::linkBusyWith() const
{
    // A pending answer completes with the identity on screen: another device's would be
    // recorded under this upload.
    if (loadingShown() || m_upload->requestPending())
        return porttext::uploadRuns;
    if (flasherHasPort())
        return porttext::firmwareIsWritten;
    // The boards of a batch are the line's.
    if (m_listLocked)
        return linetext::lineRuns;
    // The device the user is working with is not dropped for one that was plugged in.
    if (linkOpen())
        return porttext::portIsConnected(m_selectedPort);
    return {};
}

QString ConfigState::newPortRefusal(const QString &port, const QStringList &held) const
{
    if (!portOnBoardAdapter(port))
        return porttext::newDeviceNotABoard(port);
    // Opening it would raise its lines, change its speed and take its pending input from
    // under the other program.
    if (held.contains(port))
        return porttext::newDeviceInUse(port);
    return {};
}

bool ConfigState::leaveNewPortsAlone(const QStringList &appeared)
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
void ConfigState::connectNewPort(const QStringList &appeared)
{
    // The production line starts its own passes on them.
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
        // The link may have been taken, or the line may have taken over, while it looked.
        if (m_newPortsTakenElsewhere || leaveNewPortsAlone(appeared))
            return;
        connectFirstNewPort(appeared, held);
    });
}

void ConfigState::connectFirstNewPort(const QStringList &appeared, const QStringList &held)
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

void ConfigState::setAutoConnectNewDevices(bool on)
{
    if (on == m_autoConnect)
        return;
    m_autoConnect = on;
    // The ports there now are not new: only one that appears from here on is.
    if (on && m_portsListed)
        _getPortsAndOpen();
    if (PreferenceStore *prefs = m_services.preferences) {
        if (!prefs->setValue(preferencekeys::autoConnectNewDevices, on ? trueText : falseText))
            emit notice(porttext::autoConnectNotRemembered);
    }
    emit changed();
}
