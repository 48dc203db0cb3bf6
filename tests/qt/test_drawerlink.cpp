// The drawer tells the truth about the link in the real scene: the port given to the flasher
// is named as such, kept from Connect while the flasher has it and taken back by Refresh, and
// the first click after typing a port acts.
#include "commands.h"
#include "twoboardscene.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestDrawerLink : public QObject, public TwoBoardScene
{
    Q_OBJECT

    // The scene with the device drawer open.
    bool startScene()
    {
        if (!TwoBoardScene::startScene())
            return false;
        scene().click(scene().item("serialComAction"));
        return MainScene::waitOpened(scene().object("deviceDrawer"));
    }

    // Types `path` into the port field as a user does, after selecting what it holds.
    void typePort(const QString &path)
    {
        QQuickItem *port = scene().item("portBox");
        scene().click(port, {20, port->height() / 2});
        QMetaObject::invokeMethod(port->property("contentItem").value<QObject *>(), "selectAll");
        scene().type(path);
    }

    // Chooses the device's port in the drawer and connects; true once its MAC shows.
    bool connectTo(DeviceSimulator &device)
    {
        typePort(device.portPath());
        scene().key(Qt::Key_Return);
        QQuickItem *connect = scene().shown("connectButton");
        if (!connect)
            return false;
        scene().click(connect);
        return QTest::qWaitFor([&] { return text("macRowValue") == device.device().mac; }, 10000);
    }

    static bool writeFlasher(const QByteArray &script)
    {
        QFile file(QDir::current().filePath("ved.oza"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(enterWorkingDirectory());
    }

    void init()
    {
        QString error;
        QVERIFY2(startBoards(&error), qPrintable(error));
        m_ports.names = QStringList{m_first->portPath(), m_second->portPath()};
        m_ports.descriptions.clear();
    }

    void cleanup()
    {
        stopAll();
        QFile::remove(QDir::current().filePath("ved.oza"));
        QFile::remove(QDir::current().filePath("go"));
    }

    // While the flasher writes, the status row names the released port and Refresh says why
    // it waits, the device's MAC still shown; once the flasher has ended, Refresh connects.
    void theDrawerNamesThePortGivenToTheFlasher()
    {
        QVERIFY(startScene());
        QVERIFY(connectTo(*m_first));
        QVERIFY(writeFlasher("#!/bin/sh\n"
                             "echo 'Connecting....'\n"
                             "i=0\n"
                             "while [ ! -e go ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"));
        QSignalSpy finished(&state(), &ConfigState::flasherFinished);

        scene().click(scene().shown("uploadFirmwareButton"));
        QTRY_COMPARE(text("portStateValue"), QString("Port released for the flasher"));
        QTRY_COMPARE(text("inStateValue"), QString("Connecting...."));
        QCOMPARE(text("macRowValue"), m_first->device().mac);
        QVERIFY(scene().shown("disconnectButton"));

        scene().click(scene().shown("refreshButton"));
        QTRY_COMPARE(text("noticeText"), QString("The firmware flasher is using the port: wait until it has finished"));
        QCOMPARE(text("macRowValue"), m_first->device().mac);
        QCOMPARE(text("deviceIdRowValue"), m_first->device().id);
        QCOMPARE(m_ports.opened, 1);

        QVERIFY(QFile(QDir::current().filePath("go")).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(text("portStateValue"), QString("Port released for the flasher"));
        scene().click(scene().shown("refreshButton"));
        QTRY_COMPARE(text("portStateValue"), "Connected to " + m_first->portPath());
        QCOMPARE(m_ports.opened, 2);
        QTRY_COMPARE(text("macRowValue"), m_first->device().mac);
    }

    // While the flasher writes, Connect (Ctrl+K, or the button after Disconnect) opens
    // nothing and says why, and the port field keeps the flasher's port; once the flasher
    // has ended, Connect connects.
    void connectWaitsForTheFlasher_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+K") << "ctrl+k";
        QTest::newRow("Connect after Disconnect") << "button";
    }
    void connectWaitsForTheFlasher()
    {
        QFETCH(QString, how);
        QVERIFY(startScene());
        QVERIFY(connectTo(*m_first));
        QVERIFY(writeFlasher("#!/bin/sh\n"
                             "echo 'Connecting....'\n"
                             "i=0\n"
                             "while [ ! -e go ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"));
        QSignalSpy finished(&state(), &ConfigState::flasherFinished);
        const auto pressConnect = [&] {
            if (how == "ctrl+k")
                scene().key(Qt::Key_K, Qt::ControlModifier);
            else
                scene().click(scene().shown("connectButton"));
        };

        scene().click(scene().shown("uploadFirmwareButton"));
        QTRY_COMPARE(text("portStateValue"), QString("Port released for the flasher"));
        QVERIFY(!scene().item("portBox")->isEnabled());
        if (how == "button")
            scene().click(scene().shown("disconnectButton"));
        QSignalSpy notices(&state(), &ConfigState::notice);
        pressConnect();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QString("The firmware flasher is using the port: wait until it has finished"));
        QTRY_COMPARE(text("noticeText"), QString("The firmware flasher is using the port: wait until it has finished"));
        QCOMPARE(m_ports.opened, 1);
        QVERIFY(!state().linkOpen());
        QCOMPARE(state().selectedPort(), m_first->portPath());
        QCOMPARE(text("portStateValue"), QString("Port released for the flasher"));

        QVERIFY(QFile(QDir::current().filePath("go")).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QVERIFY(scene().item("portBox")->isEnabled());
        pressConnect();
        QTRY_COMPARE(text("portStateValue"), "Connected to " + m_first->portPath());
        QCOMPARE(m_ports.opened, 2);
        QTRY_COMPARE(text("macRowValue"), m_first->device().mac);
    }

    // Connected to one device, the user types another's port and clicks the button row once,
    // where Disconnect was: that click connects the typed port.
    void theFirstClickAfterTypingAPortActs()
    {
        QVERIFY(startScene());
        QVERIFY(connectTo(*m_first));
        QQuickItem *disconnect = scene().shown("disconnectButton");
        QVERIFY(disconnect);
        const QPointF where = disconnect->mapToScene({disconnect->width() / 2, disconnect->height() / 2});

        typePort(m_second->portPath());
        QVERIFY(state().portOpen());  // nothing is chosen before the field is left
        QVERIFY(scene().shown("connectButton"));
        QVERIFY(!scene().shown("disconnectButton"));

        scene().clickAt(where);
        QCOMPARE(state().selectedPort(), m_second->portPath());
        QCOMPARE(text("portStateValue"), "Connected to " + m_second->portPath());
        QVERIFY(state().linkOpen());
        QTRY_COMPARE(text("macRowValue"), m_second->device().mac);
        QCOMPARE(text("deviceIdRowValue"), m_second->device().id);
        QVERIFY(scene().shown("disconnectButton"));
        QCOMPARE(m_ports.opened, 2);
    }

    // The port field shows the chosen port, never the tail of its adapter's long label, also
    // while it keeps the focus and the list changes; the adapter shows under it.
    void thePortFieldShowsThePortFirst()
    {
        const QString adapter = QStringLiteral("CP2102 USB to UART Bridge Controller (10c4:ea60)");
        m_ports.descriptions.insert(m_first->portPath(), QStringLiteral("FT232R USB UART (0403:6001)"));
        m_ports.descriptions.insert(m_second->portPath(), adapter);
        QVERIFY(startScene());
        QQuickItem *port = scene().item("portBox");
        auto *menu = port->property("popup").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QVERIFY(MainScene::waitOpened(menu));
        QQuickItem *entry = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (entry = scene().shown("portEntry_1")); }));
        QCOMPARE(entry->property("text").toString(), m_second->portPath() + QStringLiteral(" \u2014 ") + adapter);
        scene().click(entry);
        QVERIFY(MainScene::waitClosed(menu));
        QCOMPARE(state().selectedPort(), m_second->portPath());
        const auto field = [port] { return port->property("editText").toString(); };
        QTRY_COMPARE(field(), m_second->portPath());
        QTRY_COMPARE(text("portAdapter"), adapter);

        // A port comes while the field has the focus: the list is read anew.
        port->forceActiveFocus();
        m_ports.names = QStringList{m_first->portPath(), m_second->portPath(), m_workingDirectory.filePath("ttyNEW")};
        state().recheckPorts();
        QTRY_COMPARE(port->property("count").toInt(), 3);
        QVERIFY(port->hasActiveFocus());
        QTRY_COMPARE(field(), m_second->portPath());
        QCOMPARE(text("portAdapter"), adapter);

        // A path typed is completed to a port's path, never to its label, and taken as such.
        typePort(m_first->portPath());
        scene().key(Qt::Key_Return);
        QCOMPARE(state().selectedPort(), m_first->portPath());
        QTRY_COMPARE(field(), m_first->portPath());
        QCOMPARE(text("portAdapter"), QStringLiteral("FT232R USB UART (0403:6001)"));
    }

    // Typing back the connected port's own path changes nothing: Disconnect stays and acts.
    void typingTheConnectedPortKeepsDisconnect()
    {
        QVERIFY(startScene());
        QVERIFY(connectTo(*m_first));
        typePort(m_first->portPath());
        QQuickItem *disconnect = scene().shown("disconnectButton");
        QVERIFY(disconnect);
        scene().click(disconnect);
        QVERIFY(!state().portOpen());
        QVERIFY(!state().linkOpen());
        QVERIFY(scene().shown("connectButton"));
    }
};

QTEST_MAIN(TestDrawerLink)
#include "test_drawerlink.moc"
