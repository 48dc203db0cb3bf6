#include "appsettings.h"
#include "commands.h"
#include "devicelink.h"
#include "devicesimulator.h"
#include "flasher.h"
#include "flashsequence.h"
#include "qtprocesslauncher.h"
#include "testserialports.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(FlashOutcome::Stage)

namespace {

using Stage = FlashOutcome::Stage;

// A stand-in flasher script in the working directory.
bool writeFlasher(const QString &folder, const QByteArray &script)
{
    QFile file(folder + QStringLiteral("/ved.oza"));
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script) != script.size() + 10)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const QByteArray writesAndResets = "echo 'Writing at 0x00010000... (100 %)'\n"
                                   "echo 'Hard resetting via RTS pin...'\n"
                                   "echo 'Hard resetting via RTS pin...'\n";

// A link and a flasher of their own, as a station's pass has them: no screen state, the
// real process launcher and real serial ports, a short restart wait, the working directory
// in a temporary folder.
struct Bench {
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    QtProcessLauncher processes;
    TestSerialPorts ports;
    AppSettings settings;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<Flasher> flasher;
    std::unique_ptr<FlashSequence> sequence;

    Bench()
    {
        Messages::instance().setText(QString());
        QDir::setCurrent(dir.path());
        settings.flasherResetWaitMs = 50;
        PlatformServices services;
        services.processes = &processes;
        services.serial = &ports;
        link = std::make_unique<DeviceLink>(services, settings);
        flasher = std::make_unique<Flasher>(services, settings, Flasher::Output::own);
        sequence = std::make_unique<FlashSequence>(*link, *flasher, settings);
    }
    ~Bench()
    {
        sequence.reset();
        link->dispose();
        QDir::setCurrent(previousDir);
    }
    // Runs the sequence on `port` and waits for its one outcome.
    std::optional<FlashOutcome> flash(const QString &port, FlashSequence::Options options)
    {
        QSignalSpy ended(sequence.get(), &FlashSequence::ended);
        sequence->start(port, false, QStringLiteral("115200"), options);
        if (!QTest::qWaitFor([&ended] { return !ended.isEmpty(); }, 20000))
            return std::nullopt;
        QTest::qWait(0);  // no second outcome follows at once
        if (ended.size() != 1)
            return std::nullopt;
        return ended.first().first().value<FlashOutcome>();
    }
};

} // namespace

class TestFlashSequence : public QObject
{
    Q_OBJECT
private slots:
    // The whole way with a device that answers: the link that was open gives the port to the
    // flasher, comes back after the restart and knows the device again.
    void flashedDeviceIsIdentifiedAgain_data()
    {
        QTest::addColumn<bool>("afterFlasherEnded");
        QTest::newRow("as soon as the restart wait is over") << false;
        QTest::newRow("once the flasher has also ended") << true;
    }
    void flashedDeviceIsIdentifiedAgain()
    {
        QFETCH(bool, afterFlasherEnded);
        Bench bench;
        DeviceSimulator device;
        QVERIFY(device.start());
        QVERIFY(writeFlasher(bench.dir.path(), writesAndResets));
        bench.link->connectTo(device.portPath());
        QTRY_VERIFY_WITH_TIMEOUT(bench.link->deviceConnected(), 10000);
        QSignalSpy progress(bench.flasher.get(), &Flasher::progressChanged);

        const std::optional<FlashOutcome> outcome =
            bench.flash(device.portPath(), {.afterFlasherEnded = afterFlasherEnded, .keyAnswerWaitMs = 10000});
        QVERIFY(outcome);
        QCOMPARE(outcome->stage, Stage::identified);
        QCOMPARE(outcome->reason, QString());
        QCOMPARE(bench.link->deviceid(), device.device().id);
        QCOMPARE(bench.link->portStatus(), "Connected to " + device.portPath());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(bench.flasher->flasherText(), flasher::readyText);
        QVERIFY(!bench.flasher->flasherHasPort());
        // The repeated reset line was no second restart; the screen's text was not touched.
        QCOMPARE(bench.ports.opened, 2);
        QCOMPARE(Messages::instance().text(), QString());
    }

    // Every way short of an identified device ends with its own stage and what to tell.
    void eachEndHasItsStage_data()
    {
        QTest::addColumn<QByteArray>("script");  // empty: no flasher at all
        QTest::addColumn<bool>("devicePort");     // false: a port that does not exist
        QTest::addColumn<bool>("deviceSilent");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<bool>("reasonGiven");
        QTest::newRow("no flasher") << QByteArray() << true << false << Stage::flasherMissing << true;
        QTest::newRow("flasher fails") << QByteArray("echo 'A fatal error occurred'\nexit 2\n") << true << false
                                       << Stage::flasherFailed << true;
        QTest::newRow("flasher ends without a restart") << QByteArray("echo 'Leaving...'\n") << true << false
                                                        << Stage::notRestarted << false;
        QTest::newRow("port gone after the restart") << writesAndResets << false << false << Stage::portNotOpened
                                                     << true;
        QTest::newRow("device does not answer") << writesAndResets << true << true << Stage::noKeyAnswer << false;
    }
    void eachEndHasItsStage()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, devicePort);
        QFETCH(bool, deviceSilent);
        QFETCH(Stage, stage);
        QFETCH(bool, reasonGiven);
        Bench bench;
        SimulatedDevice simulated;
        simulated.silent = deviceSilent;
        DeviceSimulator device(simulated);
        QVERIFY(device.start());
        if (!script.isEmpty())
            QVERIFY(writeFlasher(bench.dir.path(), script));
        const QString port = devicePort ? device.portPath() : bench.dir.filePath("ttyGone");

        const std::optional<FlashOutcome> outcome = bench.flash(port, {.keyAnswerWaitMs = 300});
        QVERIFY(outcome);
        QCOMPARE(outcome->stage, stage);
        QCOMPARE(!outcome->reason.isEmpty(), reasonGiven);
        QCOMPARE(outcome->openError != PortOpenError::none, stage == Stage::portNotOpened);
        QVERIFY(!bench.flasher->flasherRunning());
    }

    // A flasher that never ran gives the port back: the device that answered before is still
    // the one on the link.
    void missingFlasherGivesThePortBack()
    {
        Bench bench;
        DeviceSimulator device;
        QVERIFY(device.start());
        bench.link->connectTo(device.portPath());
        QTRY_VERIFY_WITH_TIMEOUT(bench.link->deviceConnected(), 10000);
        const QString id = bench.link->deviceid();

        const std::optional<FlashOutcome> outcome = bench.flash(device.portPath(), {});
        QVERIFY(outcome);
        QCOMPARE(outcome->stage, Stage::flasherMissing);
        QCOMPARE(outcome->flasherEnd, flasher::RunEnd::notFound);
        QVERIFY(bench.link->linkOpen());
        QCOMPARE(bench.link->deviceid(), id);
    }

    // Stopping waits for the flasher to end: the board is never left half written by it.
    void stopEndsOnceTheFlasherHasEnded()
    {
        Bench bench;
        QVERIFY(writeFlasher(bench.dir.path(), "echo 'Connecting....'\n"
                                               "i=0\n"
                                               "while [ ! -e go ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"));
        QSignalSpy ended(bench.sequence.get(), &FlashSequence::ended);
        bench.sequence->start(QStringLiteral("/dev/ttyUSB9"), false, QStringLiteral("115200"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.flasher->flasherText(), QString("Connecting...."), 10000);
        bench.sequence->stop();
        QVERIFY(ended.isEmpty());
        QVERIFY(bench.flasher->flasherRunning());
        QFile go(bench.dir.filePath("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        QCOMPARE(ended.first().first().value<FlashOutcome>().stage, Stage::stopped);
    }
};

QTEST_MAIN(TestFlashSequence)
#include "test_flashsequence.moc"
