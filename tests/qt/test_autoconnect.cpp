// "Connect new devices automatically" in the real scene: devices on pseudo-terminals are
// plugged in by adding their terminals to the port listing, and the scene's own port watch
// finds them.
#include "addpin.h"
#include "bytelayout.h"
#include "commands.h"
#include "preferencekeys.h"
#include "twoboardscene.h"

#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <optional>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// The window's port watch looks every 2 s; here it looks more often, so the same sequence of
// looks takes less waiting.
constexpr int watchIntervalMs = 500;

// Two looks of the window's watch, 2 s apart, and the device's answer.
constexpr int plugInTimeoutMs = 7000;

// The adapter on most ESP32 boards.
constexpr UsbId cp2102{0x10c4, 0xea60};

// "10c4:ea60" as a USB id; no value for "" (a port not on USB).
std::optional<UsbId> usbIdOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(':');
    return UsbId{static_cast<std::uint16_t>(parts.at(0).toUInt(nullptr, 16)),
                 static_cast<std::uint16_t>(parts.at(1).toUInt(nullptr, 16))};
}

} // namespace

class TestAutoConnect : public QObject, public TwoBoardScene
{
    Q_OBJECT

    QObject *portWatch() { return scene().object("portWatch"); }

    bool startScene()
    {
        if (!TwoBoardScene::startScene())
            return false;
        portWatch()->setProperty("interval", watchIntervalMs);
        return true;
    }

    // Waits for the next look of the scene's port watch; false if none came.
    bool nextLook()
    {
        QSignalSpy looks(portWatch(), SIGNAL(triggered()));
        return looks.wait(plugInTimeoutMs);
    }

    QObject *openDrawer()
    {
        scene().click(scene().item("serialComAction"));
        QObject *drawer = scene().object("deviceDrawer");
        return MainScene::waitOpened(drawer) ? drawer : nullptr;
    }

    bool closeDrawer(QObject *drawer)
    {
        drawer->setProperty("visible", false);
        return MainScene::waitClosed(drawer);
    }

    // Switches the option with the drawer's switch and closes the drawer again.
    bool switchOption(bool on)
    {
        QObject *drawer = openDrawer();
        if (!drawer)
            return false;
        QQuickItem *option = scene().shown("autoConnectSwitch");
        if (!option || option->property("checked").toBool() == on)
            return false;
        scene().click(option);
        return option->property("checked").toBool() == on && state().autoConnectNewDevices() == on &&
               closeDrawer(drawer);
    }

    // Plugged in on a USB adapter with these ids, or on none.
    void plugIn(const DeviceSimulator &device, std::optional<UsbId> adapter = cp2102)
    {
        if (adapter)
            m_ports.usbIds.insert(device.portPath(), *adapter);
        *m_ports.names << device.portPath();
    }

    // Another program that opens the terminal, as a terminal program or a second tool
    // would, and keeps it open until the test ends; false if it did not get that far.
    bool holdElsewhere(QProcess &program, const QString &port)
    {
        program.start("/bin/sh", {"-c", "exec 3<>\"$0\" && echo held && exec sleep 60", port});
        return program.waitForReadyRead(5000) && program.readAll() == "held\n";
    }

    // Every notice the state gives until the watch has looked again, in order.
    QStringList noticesUntilNextLook(QSignalSpy &notices)
    {
        nextLook();
        QStringList texts;
        for (const QList<QVariant> &notice : notices)
            texts << notice.first().toString();
        return texts;
    }

    // What the device received: key requests only.
    static bool askedForKeyOnly(const DeviceSimulator &device)
    {
        if (device.received().isEmpty())
            return false;
        for (const QByteArray &message : device.received()) {
            if (message != R"({"type":"getkey"})")
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(enterWorkingDirectory());
    }

    void init()
    {
        m_ports.names = QStringList{};
        m_ports.usbIds.clear();
        QString error;
        QVERIFY2(startBoards(&error), qPrintable(error));
    }

    void cleanup()
    {
        stopAll();
        QFile::remove(QDir::current().filePath("data.json"));
    }

    // Off by default: a device plugged in shows up in the list of the open drawer and
    // nothing else happens.
    void offLeavesNewPortsAlone()
    {
        QVERIFY(startScene());
        QVERIFY(!state().autoConnectNewDevices());
        QObject *portWatch = this->portWatch();
        QVERIFY(!portWatch->property("running").toBool());
        QVERIFY(openDrawer());
        QVERIFY(!scene().shown("autoConnectSwitch")->property("checked").toBool());
        QVERIFY(portWatch->property("running").toBool());

        QSignalSpy notices(&state(), &ConfigState::notice);
        plugIn(*m_first);
        QTRY_VERIFY_WITH_TIMEOUT(state().availablePorts().contains(m_first->portPath()), plugInTimeoutMs);
        QVERIFY(nextLook());
        QCOMPARE(state().selectedPort(), QString());
        QVERIFY(!state().portOpen());
        QCOMPARE(m_ports.opened, 0);
        QVERIFY(m_first->receivedBytes().isEmpty());
        QCOMPARE(notices.count(), 0);
        QVERIFY(!m_prefs.values.contains(preferencekeys::autoConnectNewDevices));
    }

    // On: a port that appears is chosen and connected with the drawer closed, and the
    // device's identity shows; the ports there when the option was switched on are not new.
    void onConnectsANewPort()
    {
        plugIn(*m_first);
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        QCOMPARE(m_prefs.values.value(preferencekeys::autoConnectNewDevices), QString("true"));
        QVERIFY(portWatch()->property("running").toBool());
        QVERIFY(nextLook());
        QCOMPARE(m_ports.opened, 0);

        plugIn(*m_second);
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), plugInTimeoutMs);
        QCOMPARE(state().selectedPort(), m_second->portPath());
        QCOMPARE(m_ports.opened, 1);
        QTRY_COMPARE(text("noticeText"), "New device on " + m_second->portPath() + ": connecting");
        QVERIFY(askedForKeyOnly(*m_second));
        QVERIFY(m_first->receivedBytes().isEmpty());

        QVERIFY(openDrawer());
        QTRY_COMPARE(text("macRowValue"), m_second->device().mac);
        QCOMPARE(text("deviceIdRowValue"), m_second->device().id);
        QCOMPARE(text("portStateValue"), "Connected to " + m_second->portPath());
        QVERIFY(scene().shown("disconnectButton"));
        QCOMPARE(scene().item("portBox")->property("editText").toString(), m_second->portPath());
    }

    // A device unplugged and plugged again (or the next board on the same adapter) is new
    // once the watch has seen its port gone; a port seen in one look is never connected twice.
    void aPortThatCameBackIsNewAgain()
    {
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        plugIn(*m_first);
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), plugInTimeoutMs);
        QVERIFY(nextLook());
        QCOMPARE(m_ports.opened, 1);

        // Pulling the adapter closes its link.
        state().closePort();
        m_ports.names = QStringList{};
        QTRY_VERIFY_WITH_TIMEOUT(!state().availablePorts().contains(m_first->portPath()), plugInTimeoutMs);
        plugIn(*m_first);
        QTRY_COMPARE_WITH_TIMEOUT(m_ports.opened, 2, plugInTimeoutMs);
        QTRY_VERIFY(state().deviceConnected());
    }

    // While an upload waits for its answers, a flasher writes, or the flasher's device
    // restarts, a new port does not take the link: it is named in a notice and the run ends
    // on its own device.
    void aRunKeepsItsLink_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("busyWith");
        QTest::newRow("upload") << "upload" << "an upload runs";
        QTest::newRow("flasher writing") << "flasher" << "the firmware is written";
        QTest::newRow("flasher restart") << "restart" << "the firmware is written";
    }
    void aRunKeepsItsLink()
    {
        QFETCH(QString, run);
        QFETCH(QString, busyWith);
        // Long enough for the watch to look while the flasher's device restarts.
        m_prefs.values.insert(settingskeys::flasherResetWaitMs, "3000");
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        plugIn(*m_first);
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), plugInTimeoutMs);
        QCOMPARE(state().selectedPort(), m_first->portPath());

        // A flasher that writes for a few seconds and ends without resetting the device.
        QFile flasher(QDir::current().filePath("ved.oza"));
        const auto removeFlasher = qScopeGuard([&flasher] { flasher.remove(); });
        QSignalSpy flasherEnds(&state(), &ConfigState::flasherFinished);
        if (run == "upload") {
            state().setOnlinemode(false);
            state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
            // The device takes its time to confirm.
            m_first->device().silent = true;
            scene().click(scene().item("uploadButton"));
            QTRY_VERIFY(state().loadingShown());
            QTRY_VERIFY(m_first->received().constLast().startsWith(R"({"type":"debug")"));
        } else if (run == "flasher") {
            QVERIFY(flasher.open(QIODevice::WriteOnly));
            flasher.write("#!/bin/sh\nexec sleep 3\n");
            flasher.close();
            QVERIFY(flasher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(openDrawer());
            scene().click(scene().shown("uploadFirmwareButton"));
            QVERIFY(state().flasherRunning());
        } else {
            Messages::instance().setText(flasher::resetLine);
        }

        QSignalSpy notices(&state(), &ConfigState::notice);
        plugIn(*m_second);
        QTRY_VERIFY_WITH_TIMEOUT(state().availablePorts().contains(m_second->portPath()), plugInTimeoutMs);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), "New device on " + m_second->portPath() +
                                                             ": not connected while " + busyWith +
                                                             "; choose it to connect");
        QCOMPARE(state().selectedPort(), m_first->portPath());
        // The flasher has the port to itself; otherwise the link is still the run's.
        QCOMPARE(state().linkOpen(), run != "flasher");
        QCOMPARE(m_ports.opened, 1);
        QVERIFY(m_second->receivedBytes().isEmpty());

        if (run == "upload") {
            QVERIFY(m_first->sendRaw(DeviceSimulator::configDoneReply()));
            QTRY_VERIFY(!state().loadingShown());
            QFile registry(QDir::current().filePath("data.json"));
            QVERIFY(registry.open(QIODevice::ReadOnly));
            const QByteArray recorded = registry.readAll();
            QVERIFY(recorded.contains(m_first->device().id.toUtf8()));
            QVERIFY(!recorded.contains(m_second->device().id.toUtf8()));
        } else if (run == "flasher") {
            QVERIFY(flasherEnds.wait(10000));
            QCOMPARE(flasherEnds.first().first().toBool(), true);
            QCOMPARE(state().selectedPort(), m_first->portPath());
        } else {
            // The flasher's reconnect goes to its own port.
            QTRY_COMPARE_WITH_TIMEOUT(m_ports.opened, 2, 8000);
            QCOMPARE(state().selectedPort(), m_first->portPath());
        }
        // The port seen during the run stays the user's to choose.
        QVERIFY(nextLook());
        QVERIFY(m_second->receivedBytes().isEmpty());
    }

    // Only the adapters that boards carry are connected: any other port may be a phone, a
    // modem or a GPS receiver, which a key request and the line changes would disturb.
    void onlyBoardAdaptersAreConnected_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<bool>("connects");
        QTest::newRow("CP2102") << "10c4:ea60" << true;
        QTest::newRow("ESP32-C3 USB serial") << "303a:1001" << true;
        QTest::newRow("CH9102") << "1a86:55d4" << true;
        QTest::newRow("a modem") << "12d1:1506" << false;
        QTest::newRow("a CP210x of another kind") << "10c4:ea61" << false;
        QTest::newRow("no USB ids") << "" << false;
    }
    void onlyBoardAdaptersAreConnected()
    {
        QFETCH(QString, adapter);
        QFETCH(bool, connects);
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        QSignalSpy notices(&state(), &ConfigState::notice);
        plugIn(*m_first, usbIdOf(adapter));
        QTRY_VERIFY_WITH_TIMEOUT(state().availablePorts().contains(m_first->portPath()), plugInTimeoutMs);
        const QString port = m_first->portPath();
        if (connects) {
            QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), plugInTimeoutMs);
            QCOMPARE(notices.first().first().toString(), "New device on " + port + ": connecting");
            return;
        }
        QCOMPARE(noticesUntilNextLook(notices),
                 QStringList{"New device on " + port +
                             ": not connected, not a USB serial adapter that boards use; choose it to connect"});
        QCOMPARE(m_ports.opened, 0);
        QCOMPARE(state().selectedPort(), QString());
        QVERIFY(m_first->receivedBytes().isEmpty());
    }

    // A port another program has open is not opened at all (its speed, lines and pending
    // input stay the other program's), and it is never called a permission problem; a port
    // that appears with it is connected.
    void aPortHeldByAnotherProgramIsLeftAlone()
    {
        QProcess other;
        const auto endOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        QVERIFY(holdElsewhere(other, m_first->portPath()));
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        QSignalSpy notices(&state(), &ConfigState::notice);
        plugIn(*m_first);
        plugIn(*m_second);
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), plugInTimeoutMs);
        QCOMPARE(state().selectedPort(), m_second->portPath());
        QCOMPARE(m_ports.opened, 1);
        QCOMPARE(noticesUntilNextLook(notices),
                 (QStringList{"New device on " + m_first->portPath() + ": not connected, in use by another program",
                              "New device on " + m_second->portPath() + ": connecting"}));
        QVERIFY(m_first->receivedBytes().isEmpty());
        QVERIFY(askedForKeyOnly(*m_second));
        // The look through the other processes ran, and never on the window's thread.
        QVERIFY(m_ports.holderLooks > 0);
        QCOMPARE(m_ports.holderLooksOnMainThread, 0);
    }

    // The port the user has open keeps the link: the new port is named and the user's device
    // still answers on it.
    void theUsersLinkSurvivesANewPort()
    {
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        state().choosePort(m_first->portPath());
        state().connectPort();
        QTRY_VERIFY(state().deviceConnected());
        QCOMPARE(state().deviceid(), m_first->device().id);

        QSignalSpy notices(&state(), &ConfigState::notice);
        plugIn(*m_second);
        QTRY_VERIFY_WITH_TIMEOUT(state().availablePorts().contains(m_second->portPath()), plugInTimeoutMs);
        QCOMPARE(noticesUntilNextLook(notices),
                 QStringList{"New device on " + m_second->portPath() + ": not connected while " +
                             m_first->portPath() + " is connected; choose it to connect"});
        QCOMPARE(state().selectedPort(), m_first->portPath());
        QVERIFY(state().linkOpen());
        QCOMPARE(m_ports.opened, 1);
        QVERIFY(m_second->receivedBytes().isEmpty());

        const qsizetype asked = m_first->received().size();
        state().refreshPressed();
        QTRY_VERIFY(m_first->received().size() > asked);
        QTRY_COMPARE(state().deviceid(), m_first->device().id);
    }

    // The option is the user's: a restart of the state brings it back from the preference
    // store, and the ports there at the start are not new.
    void theOptionIsRemembered()
    {
        QVERIFY(startScene());
        QVERIFY(switchOption(true));
        m_scene.reset();

        plugIn(*m_first);
        QVERIFY(startScene());
        QVERIFY(state().autoConnectNewDevices());
        QVERIFY(portWatch()->property("running").toBool());
        QVERIFY(nextLook());
        QCOMPARE(m_ports.opened, 0);
        QVERIFY(openDrawer());
        QVERIFY(scene().shown("autoConnectSwitch")->property("checked").toBool());

        // Switched off, it stays off after the next restart and the watch rests with the drawer.
        scene().click(scene().shown("autoConnectSwitch"));
        QCOMPARE(m_prefs.values.value(preferencekeys::autoConnectNewDevices), QString("false"));
        m_scene.reset();
        QVERIFY(startScene());
        QVERIFY(!state().autoConnectNewDevices());
        QVERIFY(!portWatch()->property("running").toBool());
    }

    // A store that cannot be written: the option works for this run and the user is told.
    void anUnwritableStoreIsTold()
    {
        m_prefs.failWrites = true;
        QVERIFY(startScene());
        QSignalSpy notices(&state(), &ConfigState::notice);
        state().setAutoConnectNewDevices(true);
        QVERIFY(state().autoConnectNewDevices());
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.first().first().toString().startsWith("Cannot remember \"Connect new devices automatically\""));
    }
};

QTEST_MAIN(TestAutoConnect)
#include "test_autoconnect.moc"
