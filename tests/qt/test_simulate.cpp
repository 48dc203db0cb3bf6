// "--simulate N" as the window runs it: the option, the simulated boards beside the computer's
// ports in the real scene, the whole flow on one board (connect, flash with the stand-in,
// upload offline) and the production line on all of them, every byte over real
// pseudo-terminals.
#include "addpin.h"
#include "appsettings.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "productionlinemodel.h"
#include "qtprocesslauncher.h"
#include "simulatedboards.h"
#include "simulateoption.h"
#include "simulation.h"
#include "standinflasher.h"
#include "stationbatch.h"
#include "testpaths.h"
#include "testserialports.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// Three key requests a second apart, then the upload, or the stand-in's lines and the restart.
constexpr int passTimeoutMs = 20000;

constexpr UsbId cp2102{0x10c4, 0xea60};

} // namespace

class TestSimulate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_workingDirectory;
    FakePreferenceStore m_prefs;
    TestSerialPorts m_computer;
    QtProcessLauncher m_processes;
    // A board on the computer's own list: not one of the simulated ones.
    std::unique_ptr<DeviceSimulator> m_computerBoard;
    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    SimulatedBoards &boards() { return m_simulation->boards(); }

    PlatformServices computerServices()
    {
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_computer;
        services.processes = &m_processes;
        return services;
    }

    // The window as "--simulate `count`" starts it, with a one-relay list to upload offline.
    bool startScene(int count)
    {
        m_simulation = std::make_unique<Simulation>(count, computerServices());
        QString error;
        if (!m_simulation->start(&error)) {
            qWarning() << error;
            return false;
        }
        m_scene = std::make_unique<MainScene>(m_simulation->services());
        if (!scene().ready())
            return false;
        state().setOnlinemode(false);
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        return QTest::qWaitFor([this, count] { return state().availablePorts().size() >= count; });
    }

    // The flasher of the tests, found in the working directory before any other place.
    static bool placeRealFlasher()
    {
        return QFile::copy(testpaths::dataFile("../tools/standin-flasher.sh"), QDir::current().filePath("ved.oza"))
               && QFile(QDir::current().filePath("ved.oza"))
                      .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The real flasher of the tests ran on the port.
    static bool flashedByRealFlasher(const QString &port)
    {
        return QFile::exists(QDir::current().filePath("args/" + QFileInfo(port).fileName()));
    }

    static QString tile(ProductionLineModel *line, const QString &port, const char *role)
    {
        return line->valueAt(line->rowOf(port), QString::fromLatin1(role)).toString();
    }

    static QByteArray readAll(const QString &name)
    {
        QFile file(QDir::current().filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Completed boards are recorded in the working directory.
        QVERIFY(m_workingDirectory.isValid());
        QVERIFY(QDir::setCurrent(m_workingDirectory.path()));
    }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        // A board's restart after the flasher takes no time here.
        m_prefs.values.insert(settingskeys::flasherResetWaitMs, "50");
        m_computerBoard = std::make_unique<DeviceSimulator>(SimulatedDevice{});
        QVERIFY(m_computerBoard->start());
        m_computer.names = QStringList{m_computerBoard->portPath()};
        m_computer.descriptions = {{m_computerBoard->portPath(), "CP2102 USB to UART Bridge (10c4:ea60)"}};
        m_computer.usbIds = {{m_computerBoard->portPath(), cp2102}};
    }

    void cleanup()
    {
        m_scene.reset();
        m_simulation.reset();
        m_computerBoard.reset();
        Messages::instance().setText(QString());
        for (const char *name : {"data.json", "station-log.csv", "ved.oza"})
            QFile::remove(QDir::current().filePath(name));
        QDir(QDir::current().filePath("args")).removeRecursively();
    }

    void theOptionIsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("boards");
        QTest::addColumn<QString>("error");
        const QString wanted = QStringLiteral("the number of boards, 1 to 32");
        const auto refused = [&wanted](const QString &shown) { return "--simulate takes " + wanted + ", not \"" + shown + "\""; };
        QTest::newRow("not given") << QStringList{"daz-uvezer", "--verbose"} << 0 << QString();
        QTest::newRow("three") << QStringList{"daz-uvezer", "--simulate", "3"} << 3 << QString();
        QTest::newRow("joined") << QStringList{"daz-uvezer", "--simulate=2", "--verbose"} << 2 << QString();
        QTest::newRow("the most") << QStringList{"daz-uvezer", "--simulate", "32"} << 32 << QString();
        QTest::newRow("zero") << QStringList{"daz-uvezer", "--simulate", "0"} << 0 << refused("0");
        QTest::newRow("negative") << QStringList{"daz-uvezer", "--simulate", "-2"} << 0 << refused("-2");
        QTest::newRow("too many") << QStringList{"daz-uvezer", "--simulate=33"} << 0 << refused("33");
        QTest::newRow("not a number") << QStringList{"daz-uvezer", "--simulate", "three"} << 0 << refused("three");
        // A control character reaches the terminal as a visible escape.
        QTest::newRow("a control character") << QStringList{"daz-uvezer", "--simulate", "3\x1b[2J"} << 0
                                             << refused("3\\x1b[2J");
        QTest::newRow("no value") << QStringList{"daz-uvezer", "--simulate"} << 0
                                  << "--simulate needs " + wanted + ", as in \"--simulate 3\"";
        QTest::newRow("twice") << QStringList{"daz-uvezer", "--simulate", "2", "--simulate=3"} << 0
                               << "--simulate is given twice";
    }

    void theOptionIsRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, boards);
        QFETCH(QString, error);
        const SimulateOption option = simulateOption(arguments);
        QCOMPARE(option.boards, boards);
        QCOMPARE(option.error, error);
    }

    // The boards are listed after the computer's ports, described as simulated, each with an
    // id and MAC of its own that Connect reads from it over its terminal.
    void theBoardsAreListedAndAnswerAsThemselves()
    {
        QVERIFY(startScene(3));
        const QStringList simulated = boards().ports();
        QCOMPARE(simulated.size(), 3);
        QCOMPARE(state().availablePorts(), QStringList{m_computerBoard->portPath()} + simulated);
        QCOMPARE(state().portDescription(m_computerBoard->portPath()), "CP2102 USB to UART Bridge (10c4:ea60)");
        // The drawer's drop-down names each one so.
        QHash<QString, QString> labels;
        for (const QVariant &choice : state().portChoices())
            labels.insert(choice.toMap().value("path").toString(), choice.toMap().value("label").toString());
        QSet<QString> ids;
        QSet<QString> macs;
        for (int index = 0; index < 3; ++index) {
            const DeviceSimulator &board = boards().board(index);
            const QString description = state().portDescription(board.portPath());
            QCOMPARE(description, QString("Simulated board (id %1, MAC %2)").arg(board.device().id, board.device().mac));
            QVERIFY2(labels.value(board.portPath()).contains(description), qPrintable(labels.value(board.portPath())));

            state().choosePort(board.portPath());
            state().connectPort();
            QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected() && state().deviceid() == board.device().id, passTimeoutMs);
            QCOMPARE(state().macaddress(), board.device().mac);
            ids << state().deviceid();
            macs << state().macaddress();
        }
        QCOMPARE(ids.size(), 3);
        QCOMPARE(macs.size(), 3);
        // The computer's board was never opened.
        QVERIFY(m_computerBoard->received().isEmpty());
    }

    // One board the whole way in the window: Connect, Upload Firmware with the stand-in
    // flasher (which restarts the board, and the window connects again), then an offline
    // upload the board confirms, recorded in data.json.
    void theWholeFlowRunsOnOneBoard()
    {
        QVERIFY(startScene(1));
        DeviceSimulator &board = boards().board(0);
        scene().click(scene().item("serialComAction"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));
        state().choosePort(board.portPath());
        QTRY_VERIFY(scene().shown("connectButton"));
        scene().click(scene().shown("connectButton"));
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), passTimeoutMs);

        QSignalSpy flasherFinished(&state(), &ConfigState::flasherFinished);
        QStringList flasherLines;
        const QObject listening;
        connect(&Messages::instance(), &Messages::textChanged, &listening, [&](const QString &text) { flasherLines << text; });
        scene().click(scene().shown("uploadFirmwareButton"));
        QTRY_COMPARE_WITH_TIMEOUT(flasherFinished.size(), 1, passTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(board.restarts(), 1, passTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(state().flasherText(), flasher::readyText, passTimeoutMs);
        QVERIFY(flasherLines.contains(StandInFlasher::firstLine(board.portPath())));
        QCOMPARE(flasherLines.filter("(40 %)").size(), 1);
        QVERIFY(flasherLines.indexOf(flasher::resetLine) < flasherLines.indexOf(flasher::readyText));
        // Connected again after the restart, and identified anew.
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected() && !state().flasherHasPort(), passTimeoutMs);
        QCOMPARE(state().deviceid(), board.device().id);

        QObject *drawer = scene().object("deviceDrawer");
        drawer->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(drawer));
        QSignalSpy completions(&state(), &ConfigState::completionDialog);
        scene().click(scene().item("uploadButton"));
        QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, passTimeoutMs);
        QCOMPARE(completions.at(0).at(0).toString(), QString("Uploading config Done !"));
        QVERIFY(board.received().constLast().startsWith(R"({"type":"debug")"));
        QVERIFY(readAll("data.json").contains(board.device().id.toUtf8()));
    }

    // The production line flashes and configures every simulated board with the stand-in;
    // a port of the computer is never flashed by it: without a flasher of its own it fails
    // and is left untouched, with one it gets that flasher.
    void theProductionLinePassesEveryBoard_data()
    {
        QTest::addColumn<bool>("realFlasher");
        QTest::newRow("no flasher on the computer") << false;
        QTest::newRow("a flasher in the working folder") << true;
    }

    void theProductionLinePassesEveryBoard()
    {
        QFETCH(bool, realFlasher);
        if (realFlasher)
            QVERIFY(placeRealFlasher());
        QVERIFY(startScene(3));
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        QCOMPARE(line->nameOperator("Ana"), QString());
        line->setFlash(true);
        line->setErase(true);
        QStringList standInLines;
        const QObject listening;
        for (const QString &port : boards().ports()) {
            BoardPass *pass = line->batch()->pass(port);
            QVERIFY(pass);
            connect(pass, &BoardPass::flasherLine, &listening, [&](const QString &text) { standInLines << text; });
        }
        const QString computerPort = m_computerBoard->portPath();
        line->startAll();

        QTRY_COMPARE_WITH_TIMEOUT(line->done() + line->failed(), 4, passTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(line->done(), realFlasher ? 4 : 3);
        const QByteArray log = readAll("station-log.csv");
        for (int index = 0; index < 3; ++index) {
            const DeviceSimulator &board = boards().board(index);
            QCOMPARE(tile(line, board.portPath(), "result"), "done");
            QCOMPARE(tile(line, board.portPath(), "deviceId"), board.device().id);
            QCOMPARE(tile(line, board.portPath(), "mac"), board.device().mac);
            QCOMPARE(tile(line, board.portPath(), "adapter"), SimulatedBoards::description(board.device()));
            QCOMPARE(board.restarts(), 1);
            QVERIFY(board.received().constLast().startsWith(R"({"type":"debug")"));
            QVERIFY(!flashedByRealFlasher(board.portPath()));
            QVERIFY(log.contains(board.device().id.toUtf8()));
        }
        QVERIFY(standInLines.contains("Erasing flash (this may take a while)..."));
        QCOMPARE(standInLines.count(flasher::resetLine), 3);

        QCOMPARE(m_computerBoard->restarts(), 0);
        QCOMPARE(flashedByRealFlasher(computerPort), realFlasher);
        if (realFlasher) {
            QCOMPARE(tile(line, computerPort, "result"), "done");
        } else {
            QCOMPARE(tile(line, computerPort, "result"), "failed");
            QVERIFY2(tile(line, computerPort, "reason").contains(StandInFlasher::refusal(computerPort)),
                     qPrintable(tile(line, computerPort, "reason")));
            QVERIFY(m_computerBoard->received().isEmpty());
        }
    }

    // The simulated boards never reach the line's shared registry; a flasher is found even
    // where the computer has none. The rest of the store is the user's, written through.
    void theSettingsKeepTheBoardsToThisComputer()
    {
        m_prefs.values.insert(settingskeys::registryUrl, "postgresql://line@db.example/registry");
        Simulation simulation(1, computerServices());
        QVERIFY(simulation.start(nullptr));
        PreferenceStore *store = simulation.services().preferences;
        const AppSettings settings = AppSettings::load(store);
        QCOMPARE(settings.registryUrl, QString());
        QVERIFY(!flasher::findExecutable(QDir::currentPath(), settings.flasherPath).isEmpty());
        QCOMPARE(settings.flasherResetWaitMs, 50);
        QVERIFY(store->setValue("dataseved", "[]"));
        QCOMPARE(m_prefs.values.value("dataseved"), "[]");
        QCOMPARE(m_prefs.values.value(settingskeys::registryUrl), "postgresql://line@db.example/registry");
    }

    // Ended before it is through (the window closes while it writes), the stand-in writes no
    // more, does not restart the board and ends as an ended program does, once.
    void anEndedStandInEndsOnce()
    {
        QStringList restarted;
        StandInFlasher standIn(&m_processes, QString(), [](const QString &port) { return port == "/dev/pts/sim"; },
                               [&](const QString &port) { restarted << port; });
        QObject context;
        QByteArray output;
        QList<QPair<bool, bool>> ends;
        const ProcessLauncher::Ender end = standIn.start(
            "ved.oza", flasher::commandArguments("/dev/pts/sim", false, "115200"), QDir::currentPath(), &context,
            [&](const QByteArray &chunk) { output += chunk; }, [&](bool started, bool succeeded) { ends.append({started, succeeded}); });
        QVERIFY(end);
        QTRY_VERIFY(output.contains("(10 %)"));
        end();
        end();
        const QByteArray written = output;
        QTRY_COMPARE(ends.size(), 1);
        QCOMPARE(ends.at(0), qMakePair(true, false));
        QTest::qWait(3 * StandInFlasher::lineSpacingMs);
        QCOMPARE(output, written);
        QVERIFY(restarted.isEmpty());
        QCOMPARE(ends.size(), 1);
    }
};

QTEST_MAIN(TestSimulate)
#include "test_simulate.moc"
