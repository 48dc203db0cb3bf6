// The serial link to the device and the device's replies: Connect, Disconnect, the key
// handshake and the reassembly of replies.
#include "devicelink.h"

#include "porttexts.h"
#include "preferencekeys.h"
#include "preferencestore.h"

#include <QLoggingCategory>
#include <QTimer>

#include <utility>

namespace {

// The diagnostic log: off unless asked for (--verbose, QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcSerial, "daz.serial", QtWarningMsg)

const QString failedToOpen = QStringLiteral("Failed to open port");
const QString connectedTo = QStringLiteral("Connected to ");
const QString deviceDisconnected = QStringLiteral("Device disconnected");

// Connect asks three times: a device that was still booting misses the first request.
constexpr int keyRequestCount = 3;
constexpr int keyRequestSpacingMs = 1000;

} // namespace

DeviceLink::DeviceLink(PlatformServices services, const AppSettings &settings, QObject *parent)
    : QObject(parent), m_services(services), m_settings(settings)
{
    // The option alone; the ports are listed later, which makes them known.
    if (services.preferences)
        m_autoConnect = services.preferences->value(preferencekeys::autoConnectNewDevices) == QStringLiteral("true");
}

DeviceLink::~DeviceLink() = default;

void DeviceLink::setIdentity(const LinkedDevice &identity)
{
    m_identity = identity;
    emit identityChanged();
}

bool DeviceLink::refusedByGuard()
{
    const QString refusal = m_portGuard ? m_portGuard() : QString();
    if (refusal.isEmpty())
        return false;
    emit notice(refusal);
    return true;
}

void DeviceLink::choosePort(const QString &name)
{
    // The device restarting after the flasher is connected again on the port it was given.
    if (refusedByGuard()) {
        emit portStateChanged(); // the port field shows the guarded port again
        return;
    }
    m_portOpen = false;
    m_selectedPort = name;
    emit portStateChanged();
}

void DeviceLink::connectTo(const QString &port)
{
    m_selectedPort = port;
    connectPort();
}

bool DeviceLink::connectUnlessPortTaken()
{
    if (refusedByGuard())
        return false;
    connectPort();
    return true;
}

void DeviceLink::connectPort()
{
    emit connecting();
    dropLink();
    // Whatever was half received on the old port can never be completed on this one.
    m_rx.reset();
    // From here the port is the program's again, whatever was done with it meanwhile.
    m_portReleased = false;
    // Until a device answers on this link, no device is known: an upload must not go to a
    // device that never answered, nor register it under the previous device's key. The
    // chip type stays, it only selects the pin tables.
    m_deviceConnected = false;
    m_identity.deviceid.clear();
    m_identity.macaddress.clear();
    m_identity.devicekey.clear();

    std::unique_ptr<SerialLink> link = m_services.serial ? m_services.serial->open(m_selectedPort) : nullptr;
    m_portOpen = true;
    if (!link) {
        m_portOpenError = m_services.serial ? m_services.serial->lastOpenError() : PortOpenError::other;
        qCInfo(lcSerial) << "cannot open" << m_selectedPort;
        m_portStatus = failedToOpen;
        // The status row has no room for the reason; the ones the user can mend are told.
        if (m_portOpenError == PortOpenError::permission)
            emit notice(porttext::permissionDenied(m_selectedPort));
        else if (m_portOpenError == PortOpenError::busy)
            emit notice(porttext::portInUse(m_selectedPort));
        emit identityChanged();
        emit portStateChanged();
        return;
    }
    m_portOpenError = PortOpenError::none;
    m_link = link.release();
    m_link->setParent(this);
    m_linkPort = m_selectedPort;
    m_portStatus = connectedTo + m_selectedPort;
    emit identityChanged();
    emit portStateChanged();

    QObject::connect(m_link, &SerialLink::dataReceived, this, &DeviceLink::receiveChunk);
    QObject::connect(m_link, &SerialLink::closed, this, &DeviceLink::linkLost);

    m_keyRequests = new QObject(this);
    sendKeyRequests(keyRequestCount);
}

// Each request is timed from the one before, so a late one never crowds the next.
void DeviceLink::sendKeyRequests(int count)
{
    if (count <= 0)
        return;
    sendKeyRequest();
    if (count > 1)
        QTimer::singleShot(keyRequestSpacingMs, Qt::PreciseTimer, m_keyRequests,
                           [this, count] { sendKeyRequests(count - 1); });
}

bool DeviceLink::linkOpen() const
{
    return m_link && m_link->isOpen();
}

void DeviceLink::closePort()
{
    dropLink();
    m_portOpen = false;
    emit portStateChanged();
}

void DeviceLink::dispose()
{
    dropLink();
    m_portOpen = false;
}

// Closes the port of the last Connect, if any, and cancels its pending key requests.
// The link is deleted later: this may run inside one of its own signals.
void DeviceLink::dropLink()
{
    delete m_keyRequests;
    if (!m_link)
        return;
    m_link->disconnect(this);
    m_link->close();
    m_link->deleteLater();
    m_link = nullptr;
}

// The Connect button comes back and the user is told. The identity stays on screen.
void DeviceLink::linkLost(const QString &reason)
{
    qCInfo(lcSerial) << "port closed:" << reason;
    dropLink();
    emit linkClosed(reason);
    m_portOpen = false;
    emit notice(deviceDisconnected);
    emit disconnected();
    emit portStateChanged();
}

void DeviceLink::send(const QString &text)
{
    qCInfo(lcSerial).noquote() << "send" << text;
    if (!m_link || !m_link->isOpen())
        return;
    const std::u16string_view units(reinterpret_cast<const char16_t *>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    const std::string frame = frameMessage(units);
    if (!m_link->write(QByteArray(frame.data(), static_cast<qsizetype>(frame.size()))))
        qCInfo(lcSerial) << "write failed";
}

void DeviceLink::sendKeyRequest()
{
    send(QString::fromUtf16(keyRequestText.data(), static_cast<qsizetype>(keyRequestText.size())));
}

void DeviceLink::refresh()
{
    sendKeyRequest();
}

void DeviceLink::refreshPressed()
{
    // Without a link the request would go nowhere and the identity would stay empty.
    if (!linkOpen()) {
        connectUnlessPortTaken();
        return;
    }
    m_identity.macaddress.clear();
    m_identity.deviceid.clear();
    emit identityChanged();
    refresh();
}

void DeviceLink::receiveChunk(const QByteArray &block)
{
    const std::vector<RxEvent> events =
        m_rx.receiveChunk(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
    for (const RxEvent &event : events) {
        if (event.keyReply)
            applyKeyReply(*event.keyReply);
        if (event.configDone)
            emit configDoneReceived();
    }
}

void DeviceLink::applyKeyReply(const KeyReply &reply)
{
    m_deviceConnected = true;
    if (reply.ct && m_identity.ctype != QString::fromStdString(*reply.ct)) {
        const QString before = std::exchange(m_identity.ctype, QString::fromStdString(*reply.ct));
        emit chipChanged(before);
    }
    if (reply.key)
        m_identity.devicekey = QString::fromStdString(*reply.key);
    if (reply.identity) {
        m_identity.deviceid = QString::fromStdString(reply.identity->deviceid);
        m_identity.macaddress = QString::fromStdString(reply.identity->macaddress);
    }
    qCInfo(lcSerial) << "key reply: chip" << m_identity.ctype << "id" << m_identity.deviceid << "mac"
                     << m_identity.macaddress << (reply.identity ? "" : "(key not readable)");
    emit identityChanged();
    emit keyReplyTaken();
}

// portOpen stays as it is, so the drawer still offers Disconnect and Refresh; the status
// row no longer claims a connection the program gave away.
void DeviceLink::releasePort()
{
    const bool held = linkOpen();
    dropLink();
    if (!held)
        return;
    m_portReleased = true;
    // Only the drawer's open port is the selected one; another was left open by a choice.
    m_releasedPort = m_portOpen ? m_selectedPort : QString();
    m_portStatus = porttext::releasedForFlasher;
    emit portStateChanged();
}

bool DeviceLink::portReleased() const
{
    return m_portReleased && m_portOpen && !linkOpen();
}

// Nothing touched the device: it is the one that answered before, so its identity stands
// while it answers on the port opened again.
void DeviceLink::takeBackPort()
{
    if (!portReleased() || m_releasedPort != m_selectedPort)
        return;
    const bool deviceConnected = m_deviceConnected;
    const LinkedDevice identity = m_identity;
    connectPort();
    if (!linkOpen())
        return;
    m_deviceConnected = deviceConnected;
    m_identity = identity;
    emit identityChanged();
}
