/*
 * Runs firmware uploads through a real ConfigState against small shell scripts that play the
 * flasher, and checks what the user would see: messages, progress, port status, dialogs and
 * notices. Bench builds the state in a temporary working folder, and the scripts are put there as
 * "ved.oza" for the state to find and start. Script output reaches the Messages singleton, whose
 * change signal Bench records together with the progress at that moment. Tests that need a serial
 * link add a DeviceSimulator and compare what it received. Messages and the working directory
 * belong to the whole process, so Bench resets both, and its spies and scripts must be in place
 * before an upload starts.
 */
#include "appsettings.h"
#include "childprocesses.h"
#include "commands.h"
#include "configstate.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "portholders.h"
#include "qtprocesslauncher.h"
#include "testserialports.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A stand-in flasher: records its arguments, then prints `output` to stdout (and noise
// to stderr, which must not show).
bool writeFlasher(const QString &path, const QByteArray &output)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The output becomes the format string of the shell's printf inside single quotes. Callers
    // therefore write \\n for a line end and %% for a percent sign, and the text must not contain
    // a single quote.
    file.write("#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
               "echo 'stderr noise' >&2\n"
               "printf '" + output + "'\n");
    // Closing first flushes the script to disk and gives up the write handle; a file still open
    // for writing can be refused when it is executed.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The state with the real process launcher and serial ports, a short restart wait, and
// the working directory in a temporary folder.
struct Bench {
    // Members are destroyed in reverse order, so the state goes before the preferences, launcher
    // and ports it holds pointers to, and the folder is removed last.
    QTemporaryDir dir;
    // Read during member initialisation, before the constructor body changes the directory, so the
    // destructor can put the old one back.
    QString previousDir = QDir::currentPath();
    FakePreferenceStore preferences;
    QtProcessLauncher processes;
    TestSerialPorts ports;
    std::unique_ptr<ConfigState> state;
    QStringList shown;      // every text Messages took, in order
    QList<int> progress;    // flasherProgress after each of them

    Bench()
    {
        // The singleton keeps its text from one test to the next. A leftover equal to the first
        // expected line would suppress that notification, so it is cleared here, before the
        // recorder below is connected and could log the clearing.
        Messages::instance().setText(QString());
        QDir::setCurrent(dir.path());
        // Stored before the state is built, so the short wait is in place whenever the state reads
        // it.
        preferences.values.insert(settingskeys::flasherResetWaitMs, "50");
        PlatformServices services;
        services.preferences = &preferences;
        services.processes = &processes;
        services.serial = &ports;
        state = std::make_unique<ConfigState>(services);
        state->initSerial();
        // After the state's own observer, so the progress is already updated.
        QObject::connect(&Messages::instance(), &Messages::textChanged, state.get(), [this](const QString &text) {
            // Both lists grow together: progress[i] belongs to shown[i], which lets tests compare
            // them by position.
            shown << text;
            progress << state->flasherProgress();
        });
    }
    ~Bench()
    {
        // A test may already have disposed of the state and reset the pointer to watch the
        // shutdown itself.
        if (state)
            state->dispose();
        // This body runs before the members are destroyed, so the process has left the temporary
        // folder by the time QTemporaryDir deletes it.
        QDir::setCurrent(previousDir);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Reads back what the writeFlasher script stored, one argument per line. The list is empty if
    // the script never ran, and an empty argument would be dropped along with the piece after the
    // last newline.
    QStringList arguments() const
    {
        QFile file(path("args.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// Connects the bench to the simulated device and waits for its identity.
bool connectIdentified(Bench &bench, const DeviceSimulator &device)
{
    bench.state->choosePort(device.portPath());
    bench.state->connectPort();
    // Keeps the event loop turning, so serial data can arrive, and returns false if no device id
    // has come within 10 seconds.
    return QTest::qWaitFor([&bench] { return !bench.state->deviceid().isEmpty(); }, 10000);
}

// Writes the script exactly as given, unlike writeFlasher, and makes it executable. It returns
// false on a short write, so a test never runs half a script.
bool writeScript(const QString &path, const QByteArray &script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A flasher that writes until the file "go" appears in its folder, then ends without
// resetting the device (it gives up after 20 s).
const QByteArray flasherUntilGo = "#!/bin/sh\n"
                                  "echo 'Connecting....'\n"
                                  "i=0\n"
                                  "while [ ! -e go ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                  "echo 'Leaving...'\n";

} // namespace

// Qt Test calls each private slot as a test; one whose name ends in _data fills the table for the
// slot it is named after, which then runs once per row.
class TestFlasher : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QStringList>("arguments");
        // Without erase the flag is left out altogether, not passed as "false".
        QTest::newRow("without erase") << false << "115200" << QStringList{"-port", "COM5", "-baudrate", "115200"};
        QTest::newRow("with erase") << true << "921600"
                                    << QStringList{"-port", "COM5", "-baudrate", "921600", "-erase", "true"};
    }
    void commandLine()
    {
        QFETCH(bool, erase);
        QFETCH(QString, baud);
        QFETCH(QStringList, arguments);
        Bench bench;
        QVERIFY(writeFlasher(bench.path("ved.oza"), "done\\n"));
        // The spy is attached before the upload, so even a run that ends at once is counted.
        QSignalSpy finished(bench.state.get(), &ConfigState::flasherFinished);
        // The port is chosen but connectPort is not called, so a name with no device behind it
        // will do.
        bench.state->choosePort("COM5");
        bench.state->setEraseFlash(erase);
        bench.state->setSelectedBaudRate(baud);
        bench.state->uploadFirmware();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(bench.arguments(), arguments);
        // An exact match also proves that the script's "stderr noise" line was kept out.
        QCOMPARE(bench.shown, QStringList{"done"});
    }

    void everyLineReachesMessagesOnce()
    {
        Bench bench;
        // The ten lines cover the ways a line can end or be odd: \r\n counts as one end, a lone \r
        // ends a progress line, the repeated "same" is reported once, \303\251 is é in UTF-8, \377
        // is not valid UTF-8 and its line is dropped, and the last line has no end at all. Eight
        // texts remain.
        QVERIFY(writeFlasher(bench.path("ved.oza"),
                             "esptool v4\\r\\n"
                             "Writing at 0x00010000... (10 %%)\\r"
                             "Writing at 0x00014000... (57 %%)\\r"
                             "Writing at 0x00018000 [=====>    ] 84.8%% 491520/579918 bytes...\\r"
                             "same\\nsame\\n"
                             "caf\\303\\251\\n"
                             "bad \\377\\n"
                             "Leaving...\\n"
                             "last without end"));
        QSignalSpy finished(bench.state.get(), &ConfigState::flasherFinished);
        bench.state->choosePort("/dev/ttyUSB9");
        bench.state->uploadFirmware();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const QStringList expected{"esptool v4",
                                   "Writing at 0x00010000... (10 %)",
                                   "Writing at 0x00014000... (57 %)",
                                   "Writing at 0x00018000 [=====>    ] 84.8% 491520/579918 bytes...",
                                   "same",
                                   QStringLiteral(u"caf\u00e9"),
                                   "Leaving...",
                                   "last without end"};
        QCOMPARE(bench.shown, expected);
        // Progress is -1 until a percentage appears, 84.8 is cut to 84, and lines without a
        // percentage keep the last value.
        QCOMPARE(bench.progress, (QList<int>{-1, 10, 57, 84, 84, 84, 84, 84}));
        QCOMPARE(bench.state->flasherText(), QString("last without end"));

        // A new run starts without progress.
        bench.state->uploadFirmware();
        // Checked straight after the call, before the event loop has delivered any output, so the
        // 84 of the first run must have been cleared by the start itself.
        QCOMPARE(bench.state->flasherProgress(), -1);
        // The spy still counts the first run, hence 2. Waiting also keeps the bench from being
        // torn down under a live process.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    }

    void resetLineReconnectsAndAsksForTheKey()
    {
        Bench bench;
        SimulatedDevice silent;
        // The simulated device gives no answers, so the state has to go on asking for the key and
        // the requests can be counted.
        silent.silent = true;
        DeviceSimulator device(silent);
        QVERIFY(device.start());
        QVERIFY(writeFlasher(bench.path("ved.oza"),
                             "Writing at 0x00010000... (100 %%)\\n"
                             "Hard resetting via RTS pin...\\n"
                             "Hard resetting via RTS pin...\\n"));
        bench.state->choosePort(device.portPath());
        bench.state->connectPort();
        // The first connection has sent its one request before the flasher takes over.
        QTRY_COMPARE(device.received().size(), 1);
        bench.state->uploadFirmware();
        // The flasher gets the port to itself; the drawer still offers Disconnect.
        QVERIFY(bench.state->portOpen());
        // This message must not reach the device while the port is released; the loop below would
        // find it among the received ones.
        bench.state->send("{\"to\":\"nobody\"}");

        QTRY_COMPARE_WITH_TIMEOUT(bench.state->flasherText(), QString("Ready For Config"), 20000);
        QCOMPARE(bench.shown, (QStringList{"Writing at 0x00010000... (100 %)", "Hard resetting via RTS pin...",
                                           "Ready For Config"}));
        // The reset line drops the progress from 100 to -1 before the text is recorded.
        QCOMPARE(bench.progress, (QList<int>{100, -1, -1}));
        QCOMPARE(bench.state->portStatus(), "Connected to " + device.portPath());
        // One request came from the first connection, so the other three were sent after the
        // reconnect.
        QTRY_COMPARE_WITH_TIMEOUT(device.received().size(), 4, 15000);
        for (const QByteArray &message : device.received())
            QCOMPARE(message, QByteArray("{\"type\":\"getkey\"}"));
        QCOMPARE(bench.ports.opened, 2);  // the repeated reset line did not reconnect again
    }

    // A flasher that is missing, cannot start or fails is explained in the error dialog with
    // what to do; the progress bar goes when the run ends.
    void failedRunsAreExplained_data()
    {
        QTest::addColumn<QByteArray>("script");  // empty: no flasher at all
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("expected");
        // The expected text is only a part of the message, because the folder that follows it
        // differs from run to run.
        QTest::newRow("missing") << QByteArray() << false << "No firmware flasher found. Put \"ved.oza\" in ";
        // The file is executable, so it is found, but it has no #! line and is no binary, so
        // starting it must fail.
        QTest::newRow("cannot start") << QByteArray("not a program\n") << false << "could not be started";
        // The script reports 40 % first, so there is progress to clear, then prints its reason and
        // exits with code 2. The last line is the one quoted in the dialog.
        QTest::newRow("ends with an error")
            << QByteArray("#!/bin/sh\nprintf 'Writing at 0x00010000... (40 %%)\\nA fatal error occurred: timed out\\n'\nexit 2\n")
            << true << "ended with an error: A fatal error occurred: timed out. Check the cable";
        // The flasher's own full stop is not doubled.
        QTest::newRow("last line ends a sentence")
            << QByteArray("#!/bin/sh\nprintf 'Writing at 0x00010000... (40 %%)\\nA fatal error occurred: The chip needs to be in download mode.\\n'\nexit 2\n")
            << true << "needs to be in download mode. Check the cable";
    }
    void failedRunsAreExplained()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, started);
        QFETCH(QString, expected);
        Bench bench;
        if (!script.isEmpty()) {
            QFile file(bench.path("ved.oza"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script);
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QSignalSpy finished(bench.state.get(), &ConfigState::flasherFinished);
        QSignalSpy errors(bench.state.get(), &ConfigState::errorDialog);
        bench.state->uploadFirmware();  // no port chosen: nothing at all
        QCOMPARE(finished.size(), 0);
        bench.state->choosePort("COM3");
        bench.state->uploadFirmware();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // The flag tells whether the flasher ran, not whether it succeeded: it is true for the
        // rows that exit with code 2.
        QCOMPARE(finished.first().first().toBool(), started);
        QCOMPARE(errors.size(), 1);
        const QString text = errors.first().first().toString();
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(bench.state->flasherProgress(), -1);
        QVERIFY(!bench.state->flasherRunning());
        // Seeing 40 on the way shows that the final -1 was a real clearing and not a value that
        // never changed.
        if (started)
            QVERIFY(bench.progress.contains(40));
    }

    // Nothing touched the device: Upload Firmware leaves its link open and its identity shown,
    // and the link still carries messages.
    void aFlasherThatNeverRanLeavesTheLinkAsItWas_data()
    {
        QTest::addColumn<QByteArray>("script");  // empty: no flasher at all
        QTest::addColumn<int>("opensAfter");
        // With no flasher found the port is never released, so the first opening remains the only
        // one. In the next row the port is given up before the start fails and is then opened
        // again, which makes two.
        QTest::newRow("missing") << QByteArray() << 1;
        QTest::newRow("cannot start") << QByteArray("not a program\n") << 2;
    }
    void aFlasherThatNeverRanLeavesTheLinkAsItWas()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, opensAfter);
        Bench bench;
        DeviceSimulator device;
        QVERIFY(device.start());
        if (!script.isEmpty())
            QVERIFY(writeScript(bench.path("ved.oza"), script));
        QVERIFY(connectIdentified(bench, device));
        const QString id = bench.state->deviceid();
        const QString mac = bench.state->macaddress();
        const QString key = bench.state->devicekey();
        QSignalSpy finished(bench.state.get(), &ConfigState::flasherFinished);
        QSignalSpy errors(bench.state.get(), &ConfigState::errorDialog);

        bench.state->uploadFirmware();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(errors.size(), 1);
        QVERIFY(bench.state->portOpen());
        QVERIFY(bench.state->linkOpen());
        QVERIFY(bench.state->deviceConnected());
        QCOMPARE(bench.state->deviceid(), id);
        QCOMPARE(bench.state->macaddress(), mac);
        QCOMPARE(bench.state->devicekey(), key);
        QCOMPARE(bench.state->portStatus(), "Connected to " + device.portPath());
        QCOMPARE(bench.ports.opened, opensAfter);
        // An open port alone does not prove a working link, so a message is sent through and
        // looked for at the device.
        bench.state->send(R"({"type":"ping"})");
        QTRY_VERIFY(device.received().contains(R"({"type":"ping"})"));
        QCOMPARE(bench.state->deviceid(), id);  // the answers to the new link's requests agree
    }

    // While the flasher has the port the status says so and Refresh and Upload say why they
    // wait, the identity kept; once it has ended without a reset they take the port back.
    void theReleasedPortIsNamedAndTakenBackWhenFree_data()
    {
        QTest::addColumn<QString>("action");
        // The %1 is filled with the simulated port's path when the row is checked, as that path is
        // known only at run time.
        QTest::addColumn<QString>("noticeOnceFree");  // "" = none
        QTest::newRow("Refresh") << "refresh" << QString();
        QTest::newRow("Upload") << "upload"
                                << "Connecting to %1 again after the flasher: press Upload once the device has answered";
    }
    void theReleasedPortIsNamedAndTakenBackWhenFree()
    {
        QFETCH(QString, action);
        QFETCH(QString, noticeOnceFree);
        Bench bench;
        DeviceSimulator device;
        QVERIFY(device.start());
        QVERIFY(writeScript(bench.path("ved.oza"), flasherUntilGo));
        QVERIFY(connectIdentified(bench, device));
        const QString id = bench.state->deviceid();
        QSignalSpy finished(bench.state.get(), &ConfigState::flasherFinished);
        QSignalSpy notices(bench.state.get(), &ConfigState::notice);
        QSignalSpy errors(bench.state.get(), &ConfigState::errorDialog);
        const auto act = [&bench, &action] {
            if (action == "refresh")
                bench.state->refreshPressed();
            else
                bench.state->upload();
        };

        bench.state->uploadFirmware();
        // Once this text shows, the script is running and waiting for "go", so the checks that
        // follow happen while the flasher has the port.
        QTRY_COMPARE_WITH_TIMEOUT(bench.state->flasherText(), QString("Connecting...."), 20000);
        QCOMPARE(bench.state->portStatus(), QString("Port released for the flasher"));
        QVERIFY(bench.state->portOpen());  // Disconnect and Refresh stay on offer
        QVERIFY(!bench.state->linkOpen());
        act();
        // The press is answered with a notice alone: the identity, the opening count and the
        // status below stay as they were.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QString("The firmware flasher is using the port: wait until it has finished"));
        QCOMPARE(bench.state->deviceid(), id);
        QCOMPARE(bench.ports.opened, 1);
        QCOMPARE(bench.state->portStatus(), QString("Port released for the flasher"));

        // Opening for writing creates the empty file. The script looks for "go" by relative name,
        // which works because Bench made this folder the working directory.
        QVERIFY(QFile(bench.path("go")).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // The script printed no reset line, so the end of the run does not reopen the port; that
        // is left to the next press.
        QCOMPARE(bench.state->portStatus(), QString("Port released for the flasher"));
        QCOMPARE(bench.state->deviceid(), id);
        const qsizetype requestsBefore = device.received().size();

        act();
        QCOMPARE(bench.ports.opened, 2);
        QVERIFY(bench.state->linkOpen());
        QCOMPARE(bench.state->portStatus(), "Connected to " + device.portPath());
        // Refresh reconnects without a word, so its count stays at 1; Upload adds the second
        // notice because it reconnects instead of uploading.
        QCOMPARE(notices.size(), noticeOnceFree.isEmpty() ? 1 : 2);
        if (!noticeOnceFree.isEmpty())
            QCOMPARE(notices.last().first().toString(), noticeOnceFree.arg(device.portPath()));
        QTRY_COMPARE(bench.state->deviceid(), id);
        // At least one new request shows that the reopened link asked the device again, so the id
        // was not just left over.
        QTRY_VERIFY(device.received().size() > requestsBefore);
        for (const QByteArray &message : device.received())
            QCOMPARE(message, QByteArray(R"({"type":"getkey"})"));  // nothing was uploaded
        QCOMPARE(errors.size(), 0);
    }

    void flasherLookupOrder()
    {
        QTemporaryDir work, elsewhere;
        const QString inWork = work.filePath("ved.oza");
        const QString inElsewhere = elsewhere.filePath("ved.oza");
        // Neither folder holds a flasher yet, and an empty string reports that.
        QCOMPARE(flasher::findExecutable(work.path(), elsewhere.path()), QString());
        QVERIFY(writeFlasher(inElsewhere, ""));
        QCOMPARE(flasher::findExecutable(work.path(), elsewhere.path()), inElsewhere);
        // The second argument may be a folder or the full path of the flasher itself.
        QCOMPARE(flasher::findExecutable(work.path(), inElsewhere), inElsewhere);
        QVERIFY(writeFlasher(inWork, ""));
        // With both present, the working folder wins.
        QCOMPARE(flasher::findExecutable(work.path(), elsewhere.path()), inWork);
        // Not executable: not a flasher.
        QFile::setPermissions(inWork, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(flasher::findExecutable(work.path(), QString()), QString());
    }

    // When the window closes the state goes, and a flasher still running goes with it, with
    // what it started: nothing is left holding the port.
    void aRunningFlasherGoesWithTheState()
    {
        // Declared before the bench, so the simulated port outlives the state that uses it.
        DeviceSimulator device;
        QVERIFY(device.start());
        Bench bench;
        // The script opens the port on descriptor 3, which the background sleep inherits, so
        // either process alone would keep the port held. The final wait keeps the shell alive
        // until it is killed.
        QVERIFY(writeScript(bench.path("ved.oza"), "#!/bin/sh\n"
                                                   "exec 3<>\"$2\"\n" // -port PORT
                                                   "echo $$ > flasher.pid\n"
                                                   "sleep 600 & echo $! > child.pid\n"
                                                   "echo 'Connecting....'\n"
                                                   "wait\n"));
        bench.state->choosePort(device.portPath());
        bench.state->uploadFirmware();
        // child.pid is written after flasher.pid, so once it holds an id both files can be read.
        QTRY_VERIFY(childprocesses::idIn(bench.path("child.pid")) > 0);
        const qint64 flasherId = childprocesses::idIn(bench.path("flasher.pid"));
        const qint64 childId = childprocesses::idIn(bench.path("child.pid"));
        QVERIFY(childprocesses::runs(flasherId) && childprocesses::runs(childId));
        // The state never connected here, so the holder is the script or its child. Without this
        // check the last one could pass with the port never having been held.
        QVERIFY(portholders::heldByAnotherProcess(device.portPath()));
        bench.state->dispose();
        bench.state.reset();
        // The flasher must be gone by the time the state is destroyed, while its child is given a
        // moment to disappear. The port is checked last because the child holds it too.
        QVERIFY(!childprocesses::runs(flasherId));
        QTRY_VERIFY(!childprocesses::runs(childId));
        QVERIFY(!portholders::heldByAnotherProcess(device.portPath()));
    }

    void messagesNotifyOnlyOnChange()
    {
        Messages::instance().setText(QString());
        QSignalSpy spy(&Messages::instance(), &Messages::textChanged);
        // Starting from an empty text, the changes are to "a", to "b" and back to "a", which makes
        // three; the two repeats are silent.
        for (const char *text : {"a", "a", "b", "a", "a"})
            Messages::instance().setText(text);
        QCOMPARE(spy.size(), 3);
    }
};

// Supplies main() with the application object whose event loop the processes and waits depend on.
// The .moc include must follow because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFlasher)
#include "test_flasher.moc"
