// The device going away in the middle of a conversation: the pseudo-terminal is hung up
// while a key reply is on its way and while an upload waits for the device. The user is
// told, the work stays, and the next device connects as if nothing had happened.
#include "configstate.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "preferencekeys.h"
#include "testpaths.h"
#include "testserialports.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace {

const QString deviceDisconnected = QStringLiteral("Device disconnected");
const QString deviceNotConnected = QStringLiteral("Device Not Connected!");

// A device at the far end of a pseudo-terminal that the test writes for by hand and can
// unplug: closing the master side hangs the line up, as pulling the USB adapter does.
class PluggedDevice : public QObject
{
public:
    ~PluggedDevice() override { unplug(); }

    bool plugIn()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return false;
        termios raw{};
        tcgetattr(m_slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(name);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0)
                m_received.append(buffer, got);
        });
        return true;
    }

    // The slave side is held open as well, so the master stays quiet until the program
    // opens the terminal; closing the master hangs up every open slave.
    void unplug()
    {
        m_notifier.reset();
        for (int *fd : {&m_master, &m_slave}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    bool write(const QByteArray &bytes) { return ::write(m_master, bytes.constData(), bytes.size()) == bytes.size(); }
    QString path() const { return m_path; }
    const QByteArray &received() const { return m_received; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QByteArray m_received;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

SimulatedDevice identity(const QString &chip, const QString &id, const QString &mac)
{
    SimulatedDevice device;
    device.chip = chip;
    device.id = id;
    device.mac = mac;
    return device;
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList all;
    for (const QList<QVariant> &args : spy)
        all << args.first().toString();
    return all;
}

} // namespace

class TestFaultsLink : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_startDir;
    FakePreferenceStore m_prefs;
    TestSerialPorts m_ports;
    std::unique_ptr<ConfigState> m_state;
    std::unique_ptr<QSignalSpy> m_notices;
    std::unique_ptr<QSignalSpy> m_errors;
    std::unique_ptr<QSignalSpy> m_completions;
    std::string m_itemsBefore;
    QString m_recordBefore;

    // Connects to the device and waits until the key request has reached it.
    bool connectTo(PluggedDevice &device)
    {
        m_state->choosePort(device.path());
        m_state->connectPort();
        return m_state->portOpen()
               && QTest::qWaitFor([&] { return device.received().contains(R"({"type":"getkey"})"); }, 10000);
    }

    bool deviceSays(PluggedDevice &device, const QByteArray &bytes)
    {
        const qsizetype expected = m_ports.deliveredBytes() + bytes.size();
        return device.write(bytes) && QTest::qWaitFor([&] { return m_ports.deliveredBytes() == expected; }, 10000);
    }

    // The list on screen without the entry numbers ("idc") an upload writes into it.
    std::string itemsShown() const
    {
        nlohmann::ordered_json items = itemsToJson(m_state->data());
        for (auto &item : items)
            item.erase("idc");
        return compactJson(items);
    }

    // Nothing of the work was lost: the list on screen and the saved record.
    void checkWorkKept()
    {
        QCOMPARE(itemsShown(), m_itemsBefore);
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), m_recordBefore);
    }

private slots:
    void init()
    {
        m_startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
        m_prefs.values.clear();
        PlatformServices services;
        services.serial = &m_ports;
        services.preferences = &m_prefs;
        m_state = std::make_unique<ConfigState>(services);
        m_notices = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::notice);
        m_errors = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::errorDialog);
        m_completions = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::completionDialog);

        QFile fixture(testpaths::dataFile("upload/items.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        auto items = itemsFromJson(nlohmann::ordered_json::parse(fixture.readAll().toStdString()));
        QVERIFY(items);
        m_state->replaceItems(*items);
        m_state->saveincahe();
        m_itemsBefore = itemsShown();
        m_recordBefore = m_prefs.values.value(preferencekeys::dataseved);
        QVERIFY(!m_recordBefore.isEmpty());
    }

    void cleanup()
    {
        m_state.reset();
        QDir::setCurrent(m_startDir);
        QFile::remove(m_work.filePath("data.json"));
    }

    // A second key reply is half on the wire when the cable is pulled: the identity of the
    // first stays, and the half reply does not spoil the next device's answer.
    void unpluggedDuringAKeyReply()
    {
        PluggedDevice first;
        QVERIFY(first.plugIn());
        QVERIFY(connectTo(first));
        QVERIFY(deviceSays(first, DeviceSimulator::keyReply(identity("ESP32", "1111", "AA:01"))));
        QCOMPARE(m_state->deviceid(), QString("1111"));

        const QByteArray other = DeviceSimulator::keyReply(identity("ESP8266", "2222", "BB:02"));
        QVERIFY(deviceSays(first, other.left(other.size() / 2)));
        QVERIFY(m_state->rxState().rxAssembling);
        first.unplug();

        QTRY_VERIFY_WITH_TIMEOUT(!m_state->portOpen(), 10000);
        QCOMPARE(texts(*m_notices), QStringList{deviceDisconnected});
        QCOMPARE(m_errors->size(), 0);
        QCOMPARE(m_state->ctype(), QString("ESP32"));
        QCOMPARE(m_state->deviceid(), QString("1111"));
        QCOMPARE(m_state->macaddress(), QString("AA:01"));
        checkWorkKept();

        PluggedDevice second;
        QVERIFY(second.plugIn());
        QVERIFY(connectTo(second));
        QVERIFY(deviceSays(second, DeviceSimulator::keyReply(identity("ESP32C3", "3333", "CC:03"))));
        QCOMPARE(m_state->ctype(), QString("ESP32C3"));
        QCOMPARE(m_state->deviceid(), QString("3333"));
        QVERIFY(m_state->portOpen());
        m_state->closePort();
    }

    // The cable is pulled while the device takes the upload, before it confirms: the
    // overlay goes with a clear message instead of waiting for ever, nothing is recorded
    // as uploaded, and a new upload is refused until a device is connected again.
    void unpluggedDuringAnUpload_data()
    {
        QTest::addColumn<bool>("wholeMessage");
        QTest::newRow("half the message read") << false;
        QTest::newRow("whole message read") << true;
    }
    void unpluggedDuringAnUpload()
    {
        QFETCH(bool, wholeMessage);
        PluggedDevice device;
        QVERIFY(device.plugIn());
        QVERIFY(connectTo(device));
        QVERIFY(deviceSays(device, DeviceSimulator::keyReply(SimulatedDevice())));
        QVERIFY(m_state->deviceConnected());
        m_state->setOnlinemode(false);

        m_state->upload();
        QVERIFY(m_state->loadingShown());
        const QByteArray start = R"({"type":"debug")";
        QVERIFY(QTest::qWaitFor([&] {
            const qsizetype at = device.received().indexOf(start);
            return at >= 0 && (!wholeMessage || device.received().indexOf('\0', at) > at);
        }, 10000));
        device.unplug();

        QTRY_VERIFY_WITH_TIMEOUT(!m_state->loadingShown(), 10000);
        QCOMPARE(texts(*m_errors), QStringList{deviceNotConnected});
        QCOMPARE(texts(*m_notices), QStringList{deviceDisconnected});
        QCOMPARE(m_completions->size(), 0);
        QVERIFY(!m_state->portOpen());
        QVERIFY(!m_state->configDone());
        QVERIFY(!QFile::exists("data.json"));
        checkWorkKept();

        m_errors->clear();
        m_state->upload();
        QCOMPARE(texts(*m_errors), QStringList{deviceNotConnected});
        QVERIFY(!m_state->loadingShown());
        checkWorkKept();
    }
};

QTEST_MAIN(TestFaultsLink)
#include "test_faults_link.moc"
