#include "qtserialport.h"

#include "portholders.h"

#include <QLoggingCategory>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcPort, "daz.serial.port", QtWarningMsg)  // off unless asked for

// The device's boot loader talks at 74880 baud; the firmware keeps that rate.
constexpr qint32 deviceBaudRate = 74880;

// The device node of a port name, as QSerialPort opens it: a bare name lives in /dev.
QString devicePath(const QString &name)
{
#ifdef Q_OS_UNIX
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
#else
    return name;
#endif
}

class QtSerialLink : public SerialLink
{
public:
    explicit QtSerialLink(const QString &name)
    {
        m_port.setPortName(name);
        connect(&m_port, &QSerialPort::readyRead, this, &QtSerialLink::deliver);
        connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
    }

    // Why the last open() failed.
    PortOpenError openError() const
    {
        if (m_refusal)
            return *m_refusal;
        switch (m_openError) {
        case QSerialPort::NoError:
            return PortOpenError::none;
        case QSerialPort::DeviceNotFoundError:
            return PortOpenError::notFound;
        case QSerialPort::PermissionError:
            return PortOpenError::permission;
        case QSerialPort::OpenError:
            return PortOpenError::busy;
        default:
            return PortOpenError::other;
        }
    }

    bool open()
    {
        m_port.setBaudRate(deviceBaudRate);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        // Qt reads no more than this from the driver until the program takes it.
        m_port.setReadBufferSize(maxBlockSize);
        if (!m_port.open(QIODevice::ReadWrite)) {
            qCInfo(lcPort) << "cannot open" << m_port.portName();  // the reason was logged as it came
            // Qt names a port held by another program (EBUSY, or its lock file) a permission
            // error: the system is asked which it is.
            if (m_openError == QSerialPort::PermissionError)
                m_refusal = portholders::whyRefused(devicePath(m_port.portName()));
            return false;
        }
        releaseModemLines();
        m_port.clear(QSerialPort::AllDirections);
        m_port.clearError();
        return true;
    }

    bool isOpen() const override { return m_port.isOpen(); }

    void close() override
    {
        if (!m_port.isOpen())
            return;
        m_port.flush();
        m_port.close();
    }

    bool write(const QByteArray &bytes) override
    {
        if (!m_port.isOpen() || m_port.write(bytes) != bytes.size())
            return false;
        // Hand the bytes to the driver now rather than on the next turn of the event loop,
        // so a Disconnect right after a send does not drop them.
        m_port.flush();
        return true;
    }

private:
    // The system raises DTR and RTS on open. On the usual auto-reset circuit RTS drives the
    // chip's EN (reset) and DTR its GPIO0: RTS held alone resets the chip, so RTS must never
    // outlast DTR. Both go down in one call where the system allows it, else RTS first.
    // A pseudo-terminal has no modem lines; that is no reason to give up the port.
    void releaseModemLines()
    {
#ifdef Q_OS_UNIX
        const int lines = TIOCM_RTS | TIOCM_DTR;
        if (::ioctl(static_cast<int>(m_port.handle()), TIOCMBIC, &lines) != 0)
            qCDebug(lcPort) << m_port.portName() << "has no modem lines:" << std::strerror(errno);
#else
        m_port.setRequestToSend(false);
        m_port.setDataTerminalReady(false);
#endif
    }

    void deliver()
    {
        if (!m_port.isOpen())
            return;
        const QByteArray block = m_port.read(maxBlockSize);
        // More than one block may be waiting: hand it over on the next turn of the event
        // loop, after the receiver has dealt with this one.
        if (m_port.bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &QtSerialLink::deliver, Qt::QueuedConnection);
        if (!block.isEmpty())
            emit dataReceived(block);
    }

    void onError(QSerialPort::SerialPortError error)
    {
        switch (error) {
        case QSerialPort::NoError:
            return;
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            // Kept for the user's message: the port's own error is cleared below.
            m_openError = error;
            qCInfo(lcPort) << m_port.portName() << m_port.errorString();
            m_port.clearError();
            return;
        case QSerialPort::UnsupportedOperationError:
            // Modem lines on a pseudo-terminal ("Inappropriate ioctl for device").
            qCDebug(lcPort) << m_port.portName() << m_port.errorString();
            m_port.clearError();
            return;
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            // The adapter was pulled or the terminal hung up: the descriptor stays readable
            // with nothing to read, so keeping it open would only spin.
            goneAway();
            return;
        default:
            qCInfo(lcPort) << m_port.portName() << m_port.errorString() << error;
            m_port.clearError();
            return;
        }
    }

    void goneAway()
    {
        const QString reason = m_port.errorString();
        qCInfo(lcPort) << m_port.portName() << "went away:" << reason;
        m_port.clearError();
        if (!m_port.isOpen())
            return;
        m_port.close();
        emit closed(reason);
    }

    QSerialPort m_port;
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    // The system's own reason when Qt's was too coarse.
    std::optional<PortOpenError> m_refusal;
};

// The name the user picks a port by and the program opens it with.
QString nameOf(const QSerialPortInfo &info)
{
#ifdef Q_OS_WIN
    return info.portName();  // COM3; QSerialPort opens it as \\.\COM3
#else
    return info.systemLocation();  // the device path, which also opens links and ptys
#endif
}

// "CP2102 USB to UART Bridge (10c4:ea60)"; empty when nothing is known.
QString descriptionOf(const QSerialPortInfo &info)
{
    QString text = info.description();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
        const QString ids = QStringLiteral("(%1:%2)")
                                .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        text = text.isEmpty() ? ids : text + QLatin1Char(' ') + ids;
    }
    return text;
}

PortListing readPortListing()
{
    // Qt reports no failure to read the list: an unreadable list comes back empty.
    PortListing listing{QStringList(), {}, {}};
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        listing.names->append(nameOf(info));
        if (const QString text = descriptionOf(info); !text.isEmpty())
            listing.descriptions.insert(nameOf(info), text);
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            listing.usbIds.insert(nameOf(info), UsbId{info.vendorIdentifier(), info.productIdentifier()});
    }
    return listing;
}

} // namespace

QtSerialPortProvider::~QtSerialPortProvider()
{
    if (m_lister)
        m_lister->wait();
}

std::optional<QStringList> QtSerialPortProvider::portNames() const
{
    return readPortListing().names;
}

void QtSerialPortProvider::listPorts(QObject *context, std::function<void(const PortListing &)> done)
{
    m_waiting.push_back({context, std::move(done)});
    if (m_lister)
        return;
    auto listing = std::make_shared<PortListing>();
    m_lister.reset(QThread::create([listing] { *listing = readPortListing(); }));
    QObject::connect(m_lister.get(), &QThread::finished, &m_listingContext,
                     [this, listing] { listingRead(*listing); }, Qt::QueuedConnection);
    m_lister->start();
}

void QtSerialPortProvider::listingRead(const PortListing &listing)
{
    m_lister->wait();
    m_lister.reset();
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &ask : waiting) {
        if (ask.context)
            ask.done(listing);
    }
}

std::unique_ptr<SerialLink> QtSerialPortProvider::open(const QString &name)
{
    m_lastOpenError = PortOpenError::notFound;
    if (name.isEmpty())
        return nullptr;
    auto link = std::make_unique<QtSerialLink>(name);
    if (!link->open()) {
        m_lastOpenError = link->openError();
        // A failed open is a failure even when Qt names no error.
        if (m_lastOpenError == PortOpenError::none)
            m_lastOpenError = PortOpenError::other;
        return nullptr;
    }
    m_lastOpenError = PortOpenError::none;
    return link;
}

bool QtSerialPortProvider::heldByAnotherProgram(const QString &name) const
{
    return portholders::heldByAnotherProcess(devicePath(name));
}

// Listing the ports reads every tty's details (tens of milliseconds); a serial adapter that
// comes or goes always adds or removes its node in /dev, so a quiet /dev means the same list.
bool QtSerialPortProvider::portsMayHaveChanged()
{
#ifdef Q_OS_LINUX
    if (!m_watchTried) {
        m_watchTried = true;
        auto watcher = std::make_unique<QFileSystemWatcher>();
        if (watcher->addPath(QStringLiteral("/dev"))) {
            QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, watcher.get(),
                             [this] { m_deviceFolderChanged = true; });
            m_deviceFolder = std::move(watcher);
        }
        // The caller lists the ports now; from here on only a change in /dev asks again.
        m_deviceFolderChanged = false;
        return true;
    }
    if (!m_deviceFolder)
        return true;
    const bool changed = m_deviceFolderChanged;
    m_deviceFolderChanged = false;
    return changed;
#else
    return true;
#endif
}

