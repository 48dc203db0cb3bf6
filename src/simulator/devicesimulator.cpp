/*
 * Plays a board at the master end of a pseudo-terminal, driven by the event loop. After start(), a
 * notifier calls readIncoming(), which cuts the stream at zero bytes and hands each message to
 * answer(). A known message type becomes a reply that queueAnswer() cuts into blocks;
 * sendNextBlock() writes one and sets a timer while more wait. m_partial keeps the unfinished
 * message and m_outgoing the unsent blocks, and restart() drops both.
 */
#include "devicesimulator.h"

#include "hex.h"
#include "protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSimulator, "daz.simulator", QtWarningMsg)  // off unless asked for

// Pause between the blocks of a split answer, as a slow UART bridge would leave.
constexpr int blockSpacingMs = 5;

QByteArray compact(const nlohmann::ordered_json &json)
{
    return QByteArray::fromStdString(json.dump());
}

bool makeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    // Without raw mode the terminal would echo, translate line ends and hold input back until a
    // line is complete, which breaks messages that end in a zero byte.
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

DeviceSimulator::DeviceSimulator(SimulatedDevice device, QObject *parent)
    : QObject(parent), m_device(std::move(device))
{
}

DeviceSimulator::~DeviceSimulator()
{
    // The notifier goes first, while the descriptor it watches is still open.
    delete m_notifier;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool DeviceSimulator::start(QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (m_master >= 0)
        return true;
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!makeRaw(m_master) || !makeRaw(m_slave))
        return fail(QStringLiteral("cannot set the terminal to raw mode"));
    // Non-blocking, so a full buffer makes a write fail or fall short instead of stopping the
    // event loop; close-on-exec keeps child processes from holding the terminal open.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_portPath = QString::fromLocal8Bit(name);

    if (!m_device.recordFile.isEmpty()) {
        m_record.setFileName(m_device.recordFile);
        if (!m_record.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot write %1: %2").arg(m_device.recordFile, m_record.errorString()));
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceSimulator::readIncoming);
    return true;
}

bool DeviceSimulator::sendRaw(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    const ssize_t written = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    // A full terminal buffer means nobody reads: the bytes are lost, as on a real line.
    if (written != bytes.size())
        qCInfo(lcSimulator) << "answer not delivered:" << (written < 0 ? std::strerror(errno) : "buffer full");
    return written == bytes.size();
}

void DeviceSimulator::restart()
{
    m_partial.clear();
    m_outgoing.clear();
    // Makes the boot text due again before the next answer. The messages and bytes received so far
    // are kept, as they are the log of the whole run.
    m_answered = false;
    ++m_restarts;
    emit restarted();
}

QByteArray DeviceSimulator::keyReply(const SimulatedDevice &device)
{
    // With the default device this is "1937840-24:0A:C4:1D:7E:50", 25 bytes, which are turned into
    // hex below unless a key is given.
    const std::string key = (device.id + QLatin1Char('-') + device.mac).toStdString();
    nlohmann::ordered_json reply;
    reply["event"] = "getkey";
    reply["ct"] = device.chip.toStdString();
    reply["key"] = device.key ? device.key->toStdString() : byteListToHexString(ItemBytes(key.begin(), key.end()));
    return compact(reply);
}

QByteArray DeviceSimulator::configDoneReply()
{
    return compact({{"event", "configdone"}});
}

void DeviceSimulator::readIncoming()
{
    char buffer[4096];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        // The terminal is gone; stop listening rather than spin on it.
        qCInfo(lcSimulator) << "terminal closed";
        m_notifier->setEnabled(false);
        return;
    }
    m_receivedBytes.append(buffer, count);
    // Reads need not match messages: "ab", a zero byte and "c" give the message "ab" and leave "c"
    // in m_partial for the next read. Two zero bytes in a row give an empty message, which is
    // recorded but gets no answer.
    for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] != '\0') {
            m_partial.append(buffer[i]);
            continue;
        }
        const QByteArray message = m_partial;
        m_partial.clear();
        m_received.append(message);
        if (m_record.isOpen()) {
            m_record.write(message + '\n');
            m_record.flush();
        }
        emit messageReceived(message);
        answer(message);
    }
}

void DeviceSimulator::answer(const QByteArray &message)
{
    if (m_device.silent)
        return;
    // The device sees one byte per character: read them back as Latin-1.
    const auto json = nlohmann::json::parse(latin1ToUtf8(std::string_view(message.constData(), message.size())),
                                            nullptr, false);
    // Parsing runs with exceptions off, so malformed text yields a discarded value, which is not
    // an object and ends here.
    if (!json.is_object())
        return;
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string())
        return;
    if (*type == "getkey")
        queueAnswer(keyReply(m_device));
    else if (*type == "debug")
        queueAnswer(configDoneReply());
}

QByteArray DeviceSimulator::bootChatterText()
{
    return QByteArrayLiteral("\r\n ets Jan  8 2013,rst cause:2, boot mode:(3,6)\r\n\r\n"
                             "load 0x4010f000, len 3460, room 16 \r\ntail 4\r\nchksum 0xcc\r\n"
                             "load 0x3fff20b8, len 40, room 4 \r\ntail 4\r\nchksum 0xc9\r\ncsum 0xc9\r\n"
                             "{\"boot\" mode {3,6} rf_cal[0] !=0x05\r\n");
}

void DeviceSimulator::queueAnswer(const QByteArray &reply)
{
    QByteArray stream;
    if (m_device.bootChatter && !m_answered)
        stream = bootChatterText();
    m_answered = true;
    stream += m_device.twice ? reply + reply : reply;
    // Taken before the new blocks are added: blocks still waiting mean a timer is already due to
    // send them, and the new ones follow in order.
    const bool idle = m_outgoing.isEmpty();
    // A chunk of 10 cuts the 22-byte configdone reply into 10, 10 and 2 bytes; a chunk of 0 sends
    // the stream whole. Boot text and a doubled reply are joined first, so a block may span their
    // borders.
    const int size = m_device.chunk > 0 ? m_device.chunk : static_cast<int>(stream.size());
    for (qsizetype at = 0; at < stream.size(); at += size)
        m_outgoing.append(stream.mid(at, size));
    if (idle)
        sendNextBlock();
}

void DeviceSimulator::sendNextBlock()
{
    // restart() may have emptied the list while a timer was pending.
    if (m_outgoing.isEmpty())
        return;
    sendRaw(m_outgoing.takeFirst());
    if (!m_outgoing.isEmpty())
        QTimer::singleShot(blockSpacingMs, this, &DeviceSimulator::sendNextBlock);
}
