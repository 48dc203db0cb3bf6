#pragma once
#include "appsettings.h"
#include "platformservices.h"
#include "protocol.h"
#include "serialport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class PortHolderScan;

// Who the device on the link is: its chip (which picks the pin tables) and what its key
// reply told.
struct LinkedDevice {
    QString ctype = QStringLiteral("ESP8266");
    QString macaddress;
    QString deviceid;
    QString devicekey;
};

// The serial link to one device: the port list and its watch, Connect and Disconnect, the key
// handshake, the reassembly of the device's replies and the identity they tell.
class DeviceLink : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ctype READ ctype NOTIFY identityChanged)
    Q_PROPERTY(QString macaddress READ macaddress NOTIFY identityChanged)
    Q_PROPERTY(QString deviceid READ deviceid NOTIFY identityChanged)
    Q_PROPERTY(bool deviceConnected READ deviceConnected NOTIFY identityChanged)
    // The drop-down's entries: {"path": the port name, "label": the name and its adapter,
    // "adapter": what is known of the adapter, "" when nothing}.
    Q_PROPERTY(QVariantList portChoices READ portChoices NOTIFY portsChanged)
    Q_PROPERTY(QString selectedPort READ selectedPort NOTIFY portStateChanged)
    Q_PROPERTY(bool portOpen READ portOpen NOTIFY portStateChanged)
    Q_PROPERTY(QString portStatus READ portStatus NOTIFY portStateChanged)
    Q_PROPERTY(bool autoConnectNewDevices READ autoConnectNewDevices NOTIFY autoConnectChanged)

public:
    DeviceLink(PlatformServices services, const AppSettings &settings, QObject *parent = nullptr);
    ~DeviceLink() override;

    // --- identity ------------------------------------------------------------------------
    const LinkedDevice &identity() const { return m_identity; }
    QString ctype() const { return m_identity.ctype; }
    QString macaddress() const { return m_identity.macaddress; }
    QString deviceid() const { return m_identity.deviceid; }
    QString devicekey() const { return m_identity.devicekey; }
    bool deviceConnected() const { return m_deviceConnected; }
    // Puts details back that were kept elsewhere (a backup, an undo); the link is untouched.
    void setIdentity(const LinkedDevice &identity);

    // --- the port of the last Connect ------------------------------------------------------
    QString selectedPort() const { return m_selectedPort; }
    bool portOpen() const { return m_portOpen; }
    QString portStatus() const { return m_portStatus; }
    // Why the last Connect could not open its port (none after a good one).
    PortOpenError portOpenError() const { return m_portOpenError; }
    // The port of the last Connect is open (portOpen only picks the Connect button).
    bool linkOpen() const;
    // The port the open link was opened on (the drop-down may have moved on since).
    QString linkPort() const { return m_linkPort; }
    // The port drop-down: the open port stays open until the next Connect. Refused, with the
    // reason the port guard gives, while another part has the port.
    void choosePort(const QString &name);
    // Connect: opens selectedPort and asks the device for its key three times, 1 s apart.
    void connectPort();
    // Chooses `port` and connects to it.
    void connectTo(const QString &port);
    // Connects again unless the port guard refuses (it has said why). True when it connects.
    bool connectUnlessPortTaken();
    // Disconnect: closes the port; portStatus keeps its text.
    void closePort();
    // Closes the link for good (the program is closing); the Connect button comes back.
    void dispose();
    // Writes one framed message to the open port; nothing happens without one.
    void send(const QString &text);
    // One key request; refreshPressed first clears the MAC and id, or connects again when the
    // port is not held.
    void refresh();
    void refreshPressed();
    // Every block the port receives comes here.
    void receiveChunk(const QByteArray &block);
    // The reply reassembly state, for diagnostics and tests.
    const RxAssembler &rxState() const { return m_rx; }

    // --- lending the port to a flasher --------------------------------------------------
    // Closes the link so that another program can open the port; the status row says so.
    void releasePort();
    // The drawer's open port was lent out and nothing has opened it since.
    bool portReleased() const;
    // The port as released: "" when the drawer's port was not open then.
    QString releasedPort() const { return m_releasedPort; }
    // The lent port is opened again; the identity stands when the link opens (the device
    // was never touched).
    void takeBackPort();

    // --- hooks from the owner ---------------------------------------------------------------
    // What has the port now, as the notice that says so ("" = nobody).
    void setPortGuard(std::function<QString()> guard) { m_portGuard = std::move(guard); }
    // What else keeps new ports from taking the link ("" = nothing): the link adds its own
    // open port.
    void setBusyCheck(std::function<QString()> busy) { m_busyCheck = std::move(busy); }

    // --- port list and watch (devicelink_ports.cpp) -----------------------------------------
    QStringList availablePorts() const { return m_availablePorts; }
    QVariantList portChoices() const;
    // Re-reads the port list; an empty list offers one blank entry.
    void listPorts();
    // The light look at the ports: re-reads the names and tells only when they changed; the
    // chosen port stays as it is unless a new device is connected.
    void recheckPorts();
    bool autoConnectNewDevices() const { return m_autoConnect; }
    void setAutoConnectNewDevices(bool on);
    // Another part takes the ports that appear: none is connected on its own meanwhile.
    void setNewPortsTakenElsewhere(bool taken) { m_newPortsTakenElsewhere = taken; }
    // What is known of a listed port's adapter ("" when nothing), and whether it is one that
    // boards carry.
    QString portDescription(const QString &port) const;
    bool portOnBoardAdapter(const QString &port) const;

signals:
    void identityChanged();
    void portsChanged();
    void portStateChanged();
    void autoConnectChanged();
    // A Connect begins: whatever waited for the previous link's device is over.
    void connecting();
    // The reply changed the chip from `before` (told before the rest of the reply is taken).
    void chipChanged(const QString &before);
    // A key reply was taken (after the fields were set).
    void keyReplyTaken();
    // The device said "configdone".
    void configDoneReceived();
    // The open port went away by itself (cable pulled, adapter removed): the system's reason.
    // Told before anything else the loss brings; `disconnected` follows the user's notice.
    void linkClosed(const QString &reason);
    void disconnected();
    // A bottom notice for the user.
    void notice(const QString &text);

private:
    void dropLink();
    void linkLost(const QString &reason);
    void sendKeyRequest();
    void sendKeyRequests(int count);
    void applyKeyReply(const KeyReply &reply);
    // The port guard's notice when it refuses (true), nothing otherwise.
    bool refusedByGuard();
    // devicelink_ports.cpp:
    void setAvailablePorts(const PortListing &listing);
    static QStringList portsShown(const std::optional<QStringList> &names);
    QStringList appearedPorts(const std::optional<QStringList> &names) const;
    void connectNewPort(const QStringList &appeared);
    void connectFirstNewPort(const QStringList &appeared, const QStringList &held);
    bool leaveNewPortsAlone(const QStringList &appeared);
    QString linkBusyWith() const;
    QString newPortRefusal(const QString &port, const QStringList &held) const;

    PlatformServices m_services;
    AppSettings m_settings;
    LinkedDevice m_identity;
    bool m_deviceConnected = false;
    QStringList m_availablePorts;
    bool m_portOpen = false;
    QString m_selectedPort;
    QString m_portStatus;
    PortOpenError m_portOpenError = PortOpenError::none;
    // The port opened by the last Connect (a child of this object), null before.
    QPointer<SerialLink> m_link;
    QString m_linkPort;
    // Owns the timers of the second and third key request; deleting it cancels them.
    QPointer<QObject> m_keyRequests;
    RxAssembler m_rx;
    QString m_releasedPort;
    bool m_portReleased = false;
    std::function<QString()> m_portGuard;
    std::function<QString()> m_busyCheck;
    // Looks for other programs holding new ports, off the window's thread; made when needed.
    PortHolderScan *m_holderScan = nullptr;
    QHash<QString, QString> m_portDescriptions;
    QHash<QString, UsbId> m_portUsbIds;
    // The port names of the last readable listing; a port not among them is new.
    QStringList m_knownPorts;
    bool m_portsListed = false;
    bool m_autoConnect = false;
    bool m_newPortsTakenElsewhere = false;
};
