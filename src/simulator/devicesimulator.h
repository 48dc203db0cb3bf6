#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// What the simulated device reports and how it answers.
struct SimulatedDevice {
    QString chip = QStringLiteral("ESP32");
    QString id = QStringLiteral("1937840");
    QString mac = QStringLiteral("24:0A:C4:1D:7E:50");
    std::optional<QString> key; // sent as it is instead of the hex of "ID-MAC"
    int chunk = 0;              // > 0: answers go out in blocks of this many bytes
    bool bootChatter = false;   // the boot ROM's lines go out before the first answer
    bool twice = false;         // every answer goes out twice in a row, in one write
    bool silent = false;        // never answers
    QString recordFile;         // every message received is appended here as one line
};

// A device on the far end of a pseudo-terminal, for trying the program without hardware.
// It reads zero-terminated messages, answers {"type":"getkey"} with its chip and key and
// {"type":"debug",...} with {"event":"configdone"}.
class DeviceSimulator : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSimulator(SimulatedDevice device = {}, QObject *parent = nullptr);
    ~DeviceSimulator() override;

    // Opens the pseudo-terminal; false, with the reason, when that fails.
    bool start(QString *error = nullptr);
    // The terminal the program opens as its serial port.
    QString portPath() const { return m_portPath; }

    SimulatedDevice &device() { return m_device; }
    const SimulatedDevice &device() const { return m_device; }
    // The messages received so far, without their zero byte.
    const QList<QByteArray> &received() const { return m_received; }
    // Every byte received, zero bytes included.
    const QByteArray &receivedBytes() const { return m_receivedBytes; }
    // Writes bytes as the device at once, as one block.
    bool sendRaw(const QByteArray &bytes);
    // The board restarts, as after the flasher's reset: a message half received and answers
    // not yet sent are lost, and the boot ROM speaks again before the next answer (when the
    // device has boot chatter).
    void restart();
    int restarts() const { return m_restarts; }

    // {"event":"getkey","ct":CHIP,"key":HEX}, HEX being the hex of the UTF-8 of "ID-MAC"
    // unless the device's key is given.
    static QByteArray keyReply(const SimulatedDevice &device);
    static QByteArray configDoneReply();
    // What an ESP8266's boot ROM prints after a reset at 74880 baud; some lines hold braces.
    static QByteArray bootChatterText();

signals:
    void messageReceived(const QByteArray &message);
    void restarted();

private:
    void readIncoming();
    void answer(const QByteArray &message);
    void queueAnswer(const QByteArray &reply);
    void sendNextBlock();

    SimulatedDevice m_device;
    int m_master = -1;
    // Held open so the terminal stays usable while the program has it closed.
    int m_slave = -1;
    QString m_portPath;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_partial;
    QList<QByteArray> m_received;
    QByteArray m_receivedBytes;
    QList<QByteArray> m_outgoing;
    bool m_answered = false;
    int m_restarts = 0;
    QFile m_record;
};
