// The serial link to the device and the device's replies: port list, Connect, Disconnect,
// the key handshake and the reassembly of replies.
#include "configstate.h"

#include "chiptexts.h"
#include "commands.h"
#include "pinanalysis.h"
#include "porttexts.h"
#include "uploadtexts.h"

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

void ConfigState::initSerial()
{
    QObject::disconnect(m_messagesObserver);
    m_messagesObserver = QObject::connect(&Messages::instance(), &Messages::textChanged, this, &ConfigState::newdata);
    _getPortsAndOpen();
}

void ConfigState::disposeSerial()
{
    QObject::disconnect(m_messagesObserver);
    dropLink();
    m_portOpen = false;
}

void ConfigState::_getPortsAndOpen()
{
    if (!m_services.serial) {
        setAvailablePorts({});
        emit changed();
        return;
    }
    // This look takes in every change so far: the port watch relists only after the next.
    m_services.serial->portsMayHaveChanged();
    m_services.serial->listPorts(this, [this](const PortListing &listing) {
        setAvailablePorts(listing);
        emit changed();
    });
}

QStringList ConfigState::portsShown(const std::optional<QStringList> &names)
{
    // No list at all, or one blank entry when there is no port.
    if (!names)
        return {};
    return names->isEmpty() ? QStringList{QString()} : *names;
}

void ConfigState::setAvailablePorts(const PortListing &listing)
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

QVariantList ConfigState::portChoices() const
{
    QVariantList choices;
    for (const QString &name : m_availablePorts) {
        const QString description = m_portDescriptions.value(name);
        choices.append(QVariantMap{
            {QStringLiteral("path"), name},
            {QStringLiteral("label"), description.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + description},
        });
    }
    return choices;
}

void ConfigState::choosePort(const QString &name)
{
    // The device restarting after the flasher is connected again on the port it was given.
    if (tellFlasherHasPort()) {
        emit changed(); // the port field shows the flasher's port again
        return;
    }
    m_portOpen = false;
    m_selectedPort = name;
    emit changed();
}

void ConfigState::connectPort()
{
    m_upload->forgetAnswers();
    dropLink();
    // Whatever was half received on the old port can never be completed on this one.
    m_rx.reset();
    // From here the port is the program's again, whatever the flasher did with it.
    m_portReleased = false;
    // Until a device answers on this link, no device is known: an upload must not go to a
    // device that never answered, nor register it under the previous device's key. The
    // chip type stays, it only selects the pin tables.
    m_deviceConnected = false;
    m_deviceid.clear();
    m_macaddress.clear();
    m_devicekey.clear();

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
        emit changed();
        return;
    }
    m_portOpenError = PortOpenError::none;
    m_link = link.release();
    m_link->setParent(this);
    m_linkPort = m_selectedPort;
    m_portStatus = connectedTo + m_selectedPort;
    emit changed();

    QObject::connect(m_link, &SerialLink::dataReceived, this, &ConfigState::receiveChunk);
    QObject::connect(m_link, &SerialLink::closed, this, &ConfigState::linkLost);

    m_keyRequests = new QObject(this);
    sendKeyRequests(keyRequestCount);
}

// Each request is timed from the one before, so a late one never crowds the next.
void ConfigState::sendKeyRequests(int count)
{
    if (count <= 0)
        return;
    sendKeyRequest();
    if (count > 1)
        QTimer::singleShot(keyRequestSpacingMs, Qt::PreciseTimer, m_keyRequests,
                           [this, count] { sendKeyRequests(count - 1); });
}

bool ConfigState::linkOpen() const
{
    return m_link && m_link->isOpen();
}

void ConfigState::closePort()
{
    dropLink();
    m_portOpen = false;
    emit changed();
}

// Closes the port of the last Connect, if any, and cancels its pending key requests.
// The link is deleted later: this may run inside one of its own signals.
void ConfigState::dropLink()
{
    delete m_keyRequests;
    if (!m_link)
        return;
    m_link->disconnect(this);
    m_link->close();
    m_link->deleteLater();
    m_link = nullptr;
}

// The Connect button comes back and the user is told; an upload still waiting for the
// device's answer will never get it, so its overlay goes. The item list is not touched.
void ConfigState::linkLost(const QString &reason)
{
    qCInfo(lcSerial) << "port closed:" << reason;
    dropLink();
    emit linkClosed(reason);
    m_portOpen = false;
    emit notice(deviceDisconnected);
    if (loadingShown()) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::deviceNotConnected);
    }
    emit changed();
}

void ConfigState::send(const QString &text)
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

void ConfigState::sendKeyRequest()
{
    send(QString::fromUtf16(keyRequestText.data(), static_cast<qsizetype>(keyRequestText.size())));
}

void ConfigState::refresh()
{
    sendKeyRequest();
}

void ConfigState::refreshPressed()
{
    // Without a link the request would go nowhere and the identity would stay empty.
    if (!linkOpen()) {
        connectUnlessFlasherHasPort();
        return;
    }
    m_macaddress.clear();
    m_deviceid.clear();
    emit changed();
    refresh();
}

void ConfigState::receiveChunk(const QByteArray &block)
{
    const std::vector<RxEvent> events =
        m_rx.receiveChunk(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
    for (const RxEvent &event : events) {
        if (event.keyReply)
            applyKeyReply(*event.keyReply);
        if (event.configDone && m_deviceCompletion) {
            const std::function<void()> completion = m_deviceCompletion;  // it may install another
            completion();
        }
    }
}

void ConfigState::applyKeyReply(const KeyReply &reply)
{
    m_deviceConnected = true;
    if (reply.ct && m_ctype != QString::fromStdString(*reply.ct)) {
        const QString before = std::exchange(m_ctype, QString::fromStdString(*reply.ct));
        refreshPinWarnings(); // the risky pins are the chip's
        // A list made on another chip may use pins this board does not have.
        if (const std::size_t lacking = itemsUsingAbsentPins(m_data, m_ctype.toStdString()))
            emit notice(chiptext::pinsTheChipLacks(static_cast<qsizetype>(lacking), before, m_ctype));
    }
    if (reply.key)
        m_devicekey = QString::fromStdString(*reply.key);
    if (reply.identity) {
        m_deviceid = QString::fromStdString(reply.identity->deviceid);
        m_macaddress = QString::fromStdString(reply.identity->macaddress);
    }
    endUndoUnlessSameDevice();
    qCInfo(lcSerial) << "key reply: chip" << m_ctype << "id" << m_deviceid << "mac" << m_macaddress
                     << (reply.identity ? "" : "(key not readable)");
    emit changed();
    emit keyReplyTaken();
}

void ConfigState::setDeviceCompletion(std::function<void()> completion)
{
    m_deviceCompletion = std::move(completion);
}

const RxAssembler &ConfigState::rxState() const
{
    return m_rx;
}
