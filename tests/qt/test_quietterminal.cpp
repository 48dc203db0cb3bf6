// The window writes to the terminal only what a user can act on: a short session in the real
// scene (connect, refresh, firmware, upload) leaves no message sent, no key reply and no
// flasher argument there, until the diagnostic log is asked for.
#include "addpin.h"
#include "appsettings.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicesimulator.h"
#include "diagnosticlog.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "qtprocesslauncher.h"
#include "testserialports.h"

#include <QLoggingCategory>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// Every message the program logs while a test listens: its category and its text.
QStringList logged;

void listen(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    logged << QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + text;
}

// Listens for as long as it lives.
struct Listening {
    QtMessageHandler previous = qInstallMessageHandler(listen);
    Listening() { logged.clear(); }
    ~Listening() { qInstallMessageHandler(previous); }
};

// The lines that hold any of `texts`.
QStringList linesWith(const QStringList &texts)
{
    QStringList found;
    for (const QString &line : logged) {
        for (const QString &text : texts) {
            if (line.contains(text)) {
                found << line;
                break;
            }
        }
    }
    return found;
}

} // namespace

class TestQuietTerminal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_workingDirectory;
    FakePreferenceStore m_prefs;
    TestSerialPorts m_ports;
    QtProcessLauncher m_processes;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    QString text(const QString &name) { return scene().item(name)->property("text").toString(); }

    // What must never reach the terminal unasked: the messages on the wire, the device's
    // identity and key, and the flasher's command line.
    QStringList secretsAndPayloads()
    {
        return {QStringLiteral("getkey"), QStringLiteral("\"debug\""), QStringLiteral("configdone"),
                m_device->device().id, m_device->device().mac, state().devicekey(),
                QStringLiteral("-baudrate"), QStringLiteral("daz.")};
    }

    // Connect, Refresh, a firmware run that resets the device, an offline upload.
    bool session()
    {
        QQuickItem *port = scene().item("portBox");
        scene().click(port, {20, port->height() / 2});
        QMetaObject::invokeMethod(port->property("contentItem").value<QObject *>(), "selectAll");
        scene().type(m_device->portPath());
        scene().key(Qt::Key_Return);
        scene().click(scene().shown("connectButton"));
        const auto identified = [this] { return text("macRowValue") == m_device->device().mac; };
        if (!QTest::qWaitFor(identified, 10000))
            return false;
        scene().click(scene().shown("refreshButton"));
        if (!QTest::qWaitFor(identified, 10000))
            return false;

        QSignalSpy flasherEnds(&state(), &ConfigState::flasherFinished);
        scene().click(scene().shown("uploadFirmwareButton"));
        if (!flasherEnds.wait(20000)
            || !QTest::qWaitFor([this] { return state().flasherText() == flasher::readyText; }, 10000)
            || !QTest::qWaitFor(identified, 10000))
            return false;

        QObject *drawer = scene().object("deviceDrawer");
        drawer->setProperty("visible", false);
        if (!MainScene::waitClosed(drawer))
            return false;
        state().setOnlinemode(false);
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        QSignalSpy completions(&state(), &ConfigState::completionDialog);
        scene().click(scene().item("uploadButton"));
        return completions.wait(20000) && !state().devicekey().isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_workingDirectory.isValid());
        QVERIFY(QDir::setCurrent(m_workingDirectory.path()));
        QFile flasher(QDir::current().filePath("ved.oza"));
        QVERIFY(flasher.open(QIODevice::WriteOnly));
        flasher.write("#!/bin/sh\necho 'Writing at 0x00010000... (100 %)'\necho 'Hard resetting via RTS pin...'\n");
        flasher.close();
        QVERIFY(flasher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        m_prefs.values.insert(settingskeys::flasherResetWaitMs, QStringLiteral("50"));
        m_device = std::make_unique<DeviceSimulator>();
        QString error;
        QVERIFY2(m_device->start(&error), qPrintable(error));
        m_ports.names = QStringList{m_device->portPath()};
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.processes = &m_processes;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        scene().click(scene().item("serialComAction"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));
    }

    void cleanup()
    {
        m_scene.reset();
        m_device.reset();
        Messages::instance().setText(QString());
        QLoggingCategory::setFilterRules(QString());
    }

    void aSessionWritesNothingOfTheDeviceByDefault()
    {
        Listening listening;
        diagnosticlog::showIfAsked({QStringLiteral("daz-uvezer")});
        QVERIFY(session());
        const QStringList leaked = linesWith(secretsAndPayloads());
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    // "--verbose" brings the diagnostic log back: each message sent, each reply, the flasher's
    // arguments.
    void verboseShowsTheDiagnosticLog()
    {
        Listening listening;
        diagnosticlog::showIfAsked({QStringLiteral("daz-uvezer"), QStringLiteral("--verbose")});
        QVERIFY(session());
        for (const QString &expected : {QStringLiteral("daz.serial send {\"type\":\"getkey\"}"),
                                        QStringLiteral("daz.serial send {\"type\":\"debug\""),
                                        QStringLiteral("daz.flasher flasher arguments"),
                                        m_device->device().mac}) {
            QVERIFY2(!linesWith({expected}).isEmpty(), qPrintable(expected + " not in:\n" + logged.join('\n')));
        }
    }
};

QTEST_MAIN(TestQuietTerminal)
#include "test_quietterminal.moc"
