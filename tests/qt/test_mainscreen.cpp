// The main screen in the real scene: the top bar, the kind panel beside the item list, the
// Upload button with its loading overlay, the drawer with a device on a pseudo-terminal,
// and the keyboard shortcuts.
#include "addpin.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicesimulator.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "hex.h"
#include "mainscene.h"
#include "noticequeue.h"
#include "preferencekeys.h"
#include "qmlfiledialogs.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "saveddata.h"
#include "testfiles.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestMainScreen : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    FakeFileDialogs m_dialogs;
    QtSerialPortProvider m_ports;
    QtProcessLauncher m_processes;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    QString text(const QString &name) { return scene().item(name)->property("text").toString(); }

    QObject *openDrawer()
    {
        scene().click(scene().item("serialComAction"));
        QObject *drawer = scene().object("deviceDrawer");
        return MainScene::waitOpened(drawer) ? drawer : nullptr;
    }

    // Types the simulator's terminal into the port drop-down and connects.
    bool connectToDevice()
    {
        if (!openDrawer())
            return false;
        QQuickItem *port = scene().item("portBox");
        scene().click(port, {20, port->height() / 2});
        QMetaObject::invokeMethod(port->property("contentItem").value<QObject *>(), "selectAll");
        scene().type(m_device->portPath());
        scene().key(Qt::Key_Return);
        if (state().selectedPort() != m_device->portPath())
            return false;
        scene().click(scene().shown("connectButton"));
        return QTest::qWaitFor([this] { return state().deviceConnected(); });
    }

    void addRelay()
    {
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
    }

    QTemporaryDir m_workingDirectory;

private slots:
    // A completed upload records the device in the working directory.
    void initTestCase()
    {
        QVERIFY(m_workingDirectory.isValid());
        QVERIFY(QDir::setCurrent(m_workingDirectory.path()));
    }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        m_dialogs = FakeFileDialogs{};
        m_device = std::make_unique<DeviceSimulator>();
        QString error;
        QVERIFY2(m_device->start(&error), qPrintable(error));
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.processes = &m_processes;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }
    void cleanup()
    {
        m_scene.reset();
        m_device.reset();
        Messages::instance().setText(QString());
    }

    // The first start: the empty list tells the two first steps until an item is added.
    void emptyListShowsTheFirstSteps()
    {
        QVERIFY(scene().shown("emptyListHint"));
        QVERIFY(scene().shown("connectStep"));
        QVERIFY(scene().shown("addStep"));
        addRelay();
        QTRY_VERIFY(!scene().shown("emptyListHint"));
        state().clean();
        QTRY_VERIFY(scene().shown("emptyListHint"));
    }

    // The file dialogs are made at the first request, which they then show; later requests
    // go to them directly.
    void fileDialogsAreMadeAtTheFirstRequest()
    {
        QmlFileDialogs dialogs(nullptr);
        QmlFileDialogs::setInstance(&dialogs);
        // The scene goes before the dialogs it holds, whatever the outcome.
        const auto done = qScopeGuard([this] {
            m_scene.reset();
            QmlFileDialogs::setInstance(nullptr);
        });
        m_scene.reset();
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.fileDialogs = &dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        QVERIFY(!scene().object("openFileDialog"));

        QString chosen = "none";
        dialogs.openFile(".json", [&chosen](const QString &path) { chosen = path; });
        QObject *open = scene().object("openFileDialog");
        QVERIFY(open);
        QVERIFY(open->property("visible").toBool());
        QCOMPARE(open->property("nameFilters").toStringList(), QStringList({"JSON files (*.json)"}));
        QVERIFY(QMetaObject::invokeMethod(open, "reject"));
        QCOMPARE(chosen, QString());

        dialogs.pickFolder("Choose a folder", [&chosen](const QString &path) { chosen = path; });
        QObject *folder = scene().object("folderDialog");
        QVERIFY(folder && folder->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(folder, "reject"));
    }

    void switchLabelFollowsTheSwitch()
    {
        QCOMPARE(text("onlineModeLabel"), QString("Online Mode"));
        scene().click(scene().item("onlineModeSwitch"));
        QCOMPARE(state().onlinemode(), false);
        QTRY_COMPARE(text("onlineModeLabel"), QString("Offline Mode"));
        scene().click(scene().item("onlineModeSwitch"));
        QTRY_COMPARE(text("onlineModeLabel"), QString("Online Mode"));
    }

    void kindPanelShowsAndHides()
    {
        QQuickItem *list = scene().item("itemListArea");
        const qreal bodyWidth = scene().item("body")->width();
        QVERIFY(!scene().shown("kindPanel"));
        QCOMPARE(list->width(), bodyWidth);

        scene().click(scene().item("addAction"));
        QTRY_VERIFY(scene().shown("kindPanel"));
        QTRY_COMPARE(scene().shown("kindPanel")->width(), bodyWidth * 2 / 10);
        QCOMPARE(list->width(), bodyWidth * 8 / 10);

        scene().click(scene().item("addAction"));
        QTRY_VERIFY(!scene().shown("kindPanel"));
        QTRY_COMPARE(list->width(), bodyWidth);
    }

    // Each catalogue row adds its kind at the end of the list, with a card for it.
    void addsOneItemOfEachKind()
    {
        state().toggleKindPanel();
        QQuickItem *kinds = nullptr;
        QTRY_VERIFY((kinds = scene().shown("kindList")));
        QCOMPARE(kinds->property("count").toInt(), int(kindCatalogue.size()));
        for (std::size_t row = 0; row < kindCatalogue.size(); ++row) {
            QMetaObject::invokeMethod(kinds, "positionViewAtIndex", Q_ARG(int, int(row)), Q_ARG(int, 0));
            QQuickItem *rowItem = nullptr;
            QTRY_VERIFY((rowItem = scene().shown(QStringLiteral("kindRow_%1").arg(row))));
            QTRY_VERIFY(rowItem->width() > 0);
            QCOMPARE(rowItem->height(), 50.0);
            QCOMPARE(MainScene::itemIn(rowItem, "kindLabel")->property("text").toString(),
                     QString::fromUtf8(kindCatalogue[row].label.data(), qsizetype(kindCatalogue[row].label.size())));
            // Half of the rows by their label, half by their add button.
            scene().click(row % 2 ? MainScene::itemIn(rowItem, "kindAddButton") : rowItem);
            QCOMPARE(state().data().size(), row + 1);
            const auto bytes = hexStringToList(state().data().back().value("data"));
            QCOMPARE(bytes->at(0), kindCatalogue[row].c);
            QTRY_VERIFY(MainScene::itemIn(scene().entry(int(row)), "configcard"));
        }
        const auto restored = restoreAtStart(m_prefs.values.value(preferencekeys::dataseved).toStdString());
        QCOMPARE(restored.values.data.value_or(ItemList{}), state().data());
    }

    void uploadOfAnInvalidListShowsTheErrorOnly()
    {
        scene().click(scene().item("uploadButton"));
        QObject *stack = scene().object("dialogStack");
        QTRY_COMPARE(stack->property("count").toInt(), 1);
        QCOMPARE(stack->property("topmost").value<QObject *>()->property("text").toString(),
                 QString("No Data For Upload"));
        QVERIFY(!scene().object("loadingOverlay")->property("visible").toBool());
    }

    // An offline upload to a device that never reports back: the overlay stays, a click
    // outside does not close it; after a while it offers Cancel. Escape closes it too.
    void overlayWaitsForTheDeviceAndCanBeCancelled()
    {
        QVERIFY(connectToDevice());
        QObject *drawer = scene().object("deviceDrawer");
        drawer->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(drawer));
        state().setOnlinemode(false);
        addRelay();
        m_device->device().silent = true;
        QObject *overlay = scene().object("loadingOverlay");
        overlay->setProperty("patience", 200);

        scene().click(scene().item("uploadButton"));
        QVERIFY(state().loadingShown());
        QVERIFY(MainScene::waitOpened(overlay));
        QVERIFY(scene().shown("loadingIndicator"));
        QVERIFY(!scene().shown("cancelLoadingButton"));
        scene().clickAt({10, 10});
        QVERIFY(overlay->property("visible").toBool());
        QTRY_VERIFY(m_device->received().size() >= 2); // the key request and the upload

        QSignalSpy notices(&state(), &ConfigState::notice);
        QTRY_VERIFY(scene().shown("cancelLoadingButton"));
        scene().click(scene().shown("cancelLoadingButton"));
        QVERIFY(MainScene::waitClosed(overlay));
        QVERIFY(!state().loadingShown());
        QVERIFY(!state().configDone());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QString("Stopped waiting: the device has not confirmed the configuration yet"));

        // Every wait shows its spinner, the second as the first.
        state().upload();
        QVERIFY(MainScene::waitOpened(overlay));
        QQuickItem *indicator = nullptr;
        QTRY_VERIFY((indicator = scene().shown("loadingIndicator")));
        QVERIFY(indicator->property("running").toBool());
        QTRY_COMPARE(indicator->property("contentItem").value<QQuickItem *>()->opacity(), 1.0);
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(overlay));
        QVERIFY(!state().loadingShown());
        QCOMPARE(notices.size(), 2);
    }

    // After Escape the device's confirmation can still come: it is recorded and told as a
    // notice, never contradicted by the notice of the stopped wait or a dialog popping up.
    void aConfirmationAfterEscapeIsRecordedAndTold()
    {
        QVERIFY(connectToDevice());
        QObject *drawer = scene().object("deviceDrawer");
        drawer->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(drawer));
        state().setOnlinemode(false);
        addRelay();
        m_device->device().silent = true;
        QFile::remove("data.json");
        QSignalSpy notices(&state(), &ConfigState::notice);
        QSignalSpy recorded(&state(), &ConfigState::deviceRecorded);
        QSignalSpy completions(&state(), &ConfigState::completionDialog);
        QObject *overlay = scene().object("loadingOverlay");

        state().upload();
        QVERIFY(MainScene::waitOpened(overlay));
        QTRY_VERIFY(m_device->received().size() >= 2);
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(overlay));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QString("Stopped waiting: the device has not confirmed the configuration yet"));

        QVERIFY(m_device->sendRaw(DeviceSimulator::configDoneReply()));
        QTRY_COMPARE(recorded.size(), 1);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QString("The device confirmed the configuration after all"));
        QCOMPARE(completions.size(), 0);
        QCOMPARE(scene().object("dialogStack")->property("count").toInt(), 0);
        QVERIFY(readAll("data.json").contains(state().hash().toUtf8()));

        // The next upload that is waited for ends in its dialog as before.
        m_device->device().silent = false;
        state().upload();
        QTRY_COMPARE(completions.size(), 1);
        QCOMPARE(completions.at(0).at(0).toString(), QString("Uploading config Done !"));
        QCOMPARE(notices.size(), 2);
    }

    // Online without a token and password the board is left as it is: nothing is sent.
    void onlineWithoutCredentialsSendsNothing()
    {
        QVERIFY(connectToDevice());
        QObject *drawer = scene().object("deviceDrawer");
        drawer->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(drawer));
        QVERIFY(state().onlinemode());
        addRelay();
        QTRY_COMPARE_WITH_TIMEOUT(m_device->received().size(), 3, 15000); // Connect's key requests
        const QByteArray before = m_device->receivedBytes();
        scene().click(scene().item("uploadButton"));
        QObject *stack = scene().object("dialogStack");
        QTRY_COMPARE(stack->property("count").toInt(), 1);
        QCOMPARE(stack->property("topmost").value<QObject *>()->property("text").toString(),
                 QString("No server credentials: load a keys file, or switch to offline mode"));
        QVERIFY(!state().loadingShown());
        QTest::qWait(300);
        QCOMPARE(m_device->receivedBytes(), before);
    }

    // The Upload button aimed at in place of Undo: an upload that sends nothing (no device
    // answered, or online without credentials) leaves the removal's Undo standing, on its
    // notice and on Ctrl+Z; one that reaches the device ends it.
    void anUploadThatSendsNothingKeepsTheUndo_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sends");
        QTest::newRow("no device") << "no device" << "Device Not Connected!" << false;
        QTest::newRow("no credentials") << "online" << "No server credentials: load a keys file, or switch to offline mode"
                                        << false;
        QTest::newRow("sent, offline") << "offline" << "Uploading config Done !" << true;
    }
    void anUploadThatSendsNothingKeepsTheUndo()
    {
        QFETCH(QString, setting);
        QFETCH(QString, answer);
        QFETCH(bool, sends);
        if (setting != "no device") {
            QVERIFY(connectToDevice());
            QObject *drawer = scene().object("deviceDrawer");
            drawer->setProperty("visible", false);
            QVERIFY(MainScene::waitClosed(drawer));
            QTRY_COMPARE_WITH_TIMEOUT(m_device->received().size(), 3, 15000); // Connect's key requests
        }
        state().setOnlinemode(setting == "online");
        addRelay();
        addRelay();
        state().setItemName(0, "Porch");
        const ItemList before = state().data();
        auto *notices = qobject_cast<NoticeQueue *>(scene().object("noticeQueue"));
        QVERIFY(notices);
        while (notices->showing())
            notices->dismiss();

        scene().click(MainScene::itemIn(scene().entry(0), "removeEntryButton"));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        scene().click(scene().shown("removeButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(1));
        QTRY_VERIFY(scene().shown("noticeAction"));
        const QByteArray received = m_device->receivedBytes();

        scene().click(scene().item("uploadButton"));
        QObject *stack = scene().object("dialogStack");
        QTRY_COMPARE(stack->property("count").toInt(), 1);
        QCOMPARE(stack->property("topmost").value<QObject *>()->property("text").toString(), answer);
        QCOMPARE(m_device->receivedBytes() != received, sends);
        scene().key(Qt::Key_Escape);
        QTRY_COMPARE(stack->property("count").toInt(), 0);

        QCOMPARE(state().undoId() != 0, !sends);
        QTRY_COMPARE(bool(scene().shown("noticeAction")), !sends);
        scene().key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state().data().size(), sends ? std::size_t(1) : std::size_t(2));
        if (!sends)
            QCOMPARE(state().data().front().value("name"), before.front().value("name"));
    }

    // The device's completion closes the overlay by itself.
    void overlayClosesWhenTheDeviceReports()
    {
        QVERIFY(connectToDevice());
        state().setOnlinemode(false);
        addRelay();
        state().upload();
        QObject *overlay = scene().object("loadingOverlay");
        QVERIFY(MainScene::waitOpened(overlay) || !state().loadingShown());
        QTRY_VERIFY(!state().loadingShown());
        QVERIFY(MainScene::waitClosed(overlay));
        QTRY_COMPARE(scene().object("dialogStack")->property("topmost").value<QObject *>()->property("text").toString(),
                     QString("Uploading config Done !"));
    }

    // A typed path counts without Enter; Ctrl+K connects with the drawer open; the identity
    // rows show the chip type.
    void drawerTakesTheTypedPathAndCtrlK()
    {
        QVERIFY(openDrawer());
        QQuickItem *port = scene().item("portBox");
        scene().click(port, {20, port->height() / 2});
        QMetaObject::invokeMethod(port->property("contentItem").value<QObject *>(), "selectAll");
        scene().type(m_device->portPath());
        scene().click(scene().shown("connectButton"));
        QCOMPARE(state().selectedPort(), m_device->portPath());
        QCOMPARE(state().portStatus(), "Connected to " + m_device->portPath());
        QTRY_VERIFY(state().deviceConnected());
        QTRY_COMPARE(text("chipRowValue"), m_device->device().chip);

        // Once the three key requests of Connect are out, only a new Connect asks again.
        QTRY_COMPARE_WITH_TIMEOUT(m_device->received().size(), 3, 15000);
        QVERIFY(scene().object("deviceDrawer")->property("opened").toBool());
        scene().key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(m_device->received().size() > 3);
        QTRY_VERIFY(state().deviceConnected());
    }

    // Closing the window while the flasher writes asks first, then waits for the flasher.
    void closingDuringAFlashWaitsForTheFlasher()
    {
        QFile flasher(QDir::current().filePath("ved.oza"));
        QVERIFY(flasher.open(QIODevice::WriteOnly));
        flasher.write("#!/bin/sh\nsleep 1\n");
        flasher.close();
        QVERIFY(flasher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        state().choosePort("COM3");
        state().uploadFirmware();
        QVERIFY(state().flasherRunning());

        QObject *guard = scene().object("flasherCloseGuard");
        scene().window()->close();
        QVERIFY(MainScene::waitOpened(guard));
        QVERIFY(scene().window()->isVisible());
        scene().click(scene().shown("closeWhenDoneButton"));
        QVERIFY(MainScene::waitClosed(guard));
        QVERIFY(scene().window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!state().flasherRunning(), 10000);
        QTRY_VERIFY(!scene().window()->isVisible());
        QFile::remove(flasher.fileName());
    }

    void drawerConnectsAndRefreshes()
    {
        state().setSelectedBaudRate("57600");
        QVERIFY(connectToDevice());
        QTRY_VERIFY(scene().shown("disconnectButton"));
        QVERIFY(scene().shown("refreshButton"));
        QVERIFY(!scene().shown("connectButton"));
        QTRY_COMPARE(text("macRowValue"), m_device->device().mac);
        QCOMPARE(text("deviceIdRowValue"), m_device->device().id);
        QCOMPARE(text("portStateValue"), "Connected to " + m_device->portPath());
        QCOMPARE(scene().item("baudBox")->property("currentText").toString(), QString("57600"));

        // Refresh empties the two rows at once; the device's answer fills them again.
        scene().click(scene().shown("refreshButton"));
        QCOMPARE(text("macRowValue"), QString());
        QCOMPARE(text("deviceIdRowValue"), QString());
        QTRY_COMPARE(text("macRowValue"), m_device->device().mac);

        scene().click(scene().shown("disconnectButton"));
        QTRY_VERIFY(scene().shown("connectButton"));
        QVERIFY(!state().portOpen());
    }

    void drawerShowsKeysAndFlasherText()
    {
        // The ports are looked at while the drawer is open.
        QObject *drawer = openDrawer();
        QVERIFY(drawer);
        QObject *portWatch = scene().object("portWatch");
        QVERIFY(portWatch->property("running").toBool());
        Messages::instance().setText(QString(51, 'x'));
        QTRY_COMPARE(text("inStateValue"), QString(50, 'x') + "...");
        Messages::instance().setText("short line");
        QTRY_COMPARE(text("inStateValue"), QString("short line"));
        QVERIFY(scene().item("inStateValue")->width() <= 200);
        QCOMPARE(text("keysText"), QString("keys:"));
        QCOMPARE(text("serverText"), QString("Server:"));
        drawer->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(drawer));
        QVERIFY(!portWatch->property("running").toBool());
    }

    void deviceNameRefusesThe31stCharacter()
    {
        QVERIFY(openDrawer());
        scene().click(scene().item("deviceNameField"));
        const QString typed = QString("abcdefghij").repeated(3) + "K";
        scene().type(typed);
        QCOMPARE(text("deviceNameField"), typed.left(30));
        QCOMPARE(state().name(), typed.left(30));

        scene().click(scene().item("companyNameField"));
        scene().type("ZOZ");
        QCOMPARE(state().companyname(), QString("ZOZ"));
        // Filled fields keep saying what they hold.
        for (const auto &[field, label] : {std::pair{"deviceNameFieldLabel", "Device Name"},
                                           std::pair{"companyNameFieldLabel", "Company Name"}}) {
            QVERIFY2(scene().shown(field), field);
            QCOMPARE(text(field), QString(label));
        }
        // Saved once the typing pauses: a restart brings the names back.
        QTRY_VERIFY(m_prefs.values.value(preferencekeys::dataseved).contains(R"("companyname":"ZOZ")"));
    }

    // The device icon opens the icon menu where it was tapped; a choice changes the icon
    // and is saved a moment later.
    void deviceIconMenuSetsTheIcon()
    {
        QVERIFY(openDrawer());
        QQuickItem *icon = scene().item("deviceIcon");
        QCOMPARE(icon->width(), 70.0);
        scene().click(icon, {10, 10});
        QObject *menu = scene().object("deviceIconMenu");
        QVERIFY(MainScene::waitOpened(menu));
        // At the tap, moved up as far as it must to stay inside the window.
        const QPointF tap = icon->mapToScene({10, 10});
        QCOMPARE(menu->property("x").toReal(), tap.x());
        QVERIFY(menu->property("y").toReal() <= tap.y());
        QQuickItem *choice = scene().item("icon_2");
        scene().click(choice);
        QVERIFY(MainScene::waitClosed(menu));
        QCOMPARE(state().icon(), QString("2"));
        // Saved a moment later, with the rest of the work.
        QTRY_COMPARE(m_prefs.writes, 1);
        QVERIFY(m_prefs.values.value(preferencekeys::dataseved).contains(R"("icon":"2")"));
    }

    // A port chosen from the list brings Connect back while the old port is still open.
    void choosingAnotherPortBringsConnectBack()
    {
        QVERIFY(connectToDevice());
        state().choosePort("/dev/ttyDAZ-none");
        QTRY_VERIFY(scene().shown("connectButton"));
        QVERIFY(!scene().shown("disconnectButton"));
    }

    void shortcuts()
    {
        scene().key(Qt::Key_U, Qt::ControlModifier);
        QObject *stack = scene().object("dialogStack");
        QTRY_COMPARE(stack->property("count").toInt(), 1);
        QCOMPARE(stack->property("topmost").value<QObject *>()->property("text").toString(),
                 QString("No Data For Upload"));
        QVERIFY(MainScene::waitOpened(stack->property("topmost").value<QObject *>()));
        scene().key(Qt::Key_Escape);
        QTRY_COMPARE(stack->property("count").toInt(), 0);

        state().choosePort(m_device->portPath());
        scene().key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(state().portOpen());
        QTRY_VERIFY(state().deviceConnected());
    }

    // Ctrl+S saves the list to a configuration file, Ctrl+O loads one back.
    void fileShortcuts()
    {
        addRelay();
        const QString zoz = m_workingDirectory.filePath("shortcut.zoz");
        m_dialogs.answers << zoz;
        scene().key(Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(zoz));
        QVERIFY(m_dialogs.asked.first().startsWith("save:"));

        state().replaceItems({});
        m_dialogs.answers << zoz;
        scene().key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_dialogs.asked.last(), QString("open:.zoz"));
        QTRY_COMPARE(state().data().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestMainScreen)
#include "test_mainscreen.moc"
