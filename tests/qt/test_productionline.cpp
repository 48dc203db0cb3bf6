// The production line view in the real scene: boards are simulated devices on pseudo-terminals,
// plugged in by adding their terminals to the port listing, which the view's own port watch
// reads; every pass goes over the real serial path.
#include "addpin.h"
#include "appsettings.h"
#include "atomicfile.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicesimulator.h"
#include "errorhandle.h"
#include "linebench.h"
#include "linetexts.h"
#include "mainscene.h"
#include "outboxdelivery.h"
#include "productionlinemodel.h"
#include "sharedrows.h"
#include "stationbatch.h"
#include "stationlogline.h"

#include <QAccessible>
#include <QFont>
#include <QDesktopServices>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// Two looks of the view's port watch, 2 s apart.
constexpr int plugInTimeoutMs = 7000;
// A pass without flashing: three key requests at most, then the upload.
constexpr int passTimeoutMs = 15000;
// A look through the other processes' descriptors (seconds on a busy machine).
constexpr int holderLookTimeoutMs = 10000;

// A GPS receiver's adapter, which no board carries.
constexpr UsbId gpsReceiver{0x1546, 0x01a8};

const QString heldText = QStringLiteral("In use by another program");

SimulatedDevice board(const QString &id, const QString &mac)
{
    SimulatedDevice device;
    device.id = id;
    device.mac = mac;
    return device;
}

QString spoken(QQuickItem *item, QAccessible::Text text = QAccessible::Name)
{
    return LineBench::spoken(item, text);
}

// Takes the desktop's folder openings in place of the file manager.
class FolderOpenings : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    FolderOpenings() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderOpenings() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &url) { urls << url; }
};

// `count` records as the outbox holds them.
QByteArray outboxWith(int count)
{
    std::vector<SharedRecord> records;
    for (int n = 0; n < count; ++n)
        records.push_back({std::to_string(7000 + n), "24:0A:C4:00:00:01", "h", "2026-03-01T14:05:09Z", "bench-1", "{}", "{}"});
    return QByteArray::fromStdString(outboxText(records));
}

} // namespace

class TestProductionLine : public QObject
{
    Q_OBJECT

    LineBench m_bench;
    FakePreferenceStore &m_prefs = m_bench.prefs;
    TestSerialPorts &m_ports = m_bench.ports;
    std::vector<std::unique_ptr<DeviceSimulator>> m_boards;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }

    // The flasher stand-in as "ved.oza" in the working directory, where the program looks.
    static bool placeFlasher() { return LineBench::placeStandIn(); }
    // `script` as the flasher.
    static bool placeFlasher(const QByteArray &script) { return LineBench::placeFlasher(script); }

    bool startScene()
    {
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.processes = &m_bench.processes;
        m_scene = std::make_unique<MainScene>(services);
        if (!scene().ready())
            return false;
        // The boards get a short list and are not registered anywhere.
        state().setOnlinemode(false);
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        state().setItemName(0, QStringLiteral("Kitchen"));
        return state().data().size() == 1;
    }

    DeviceSimulator *addBoard(const QString &id, const QString &mac)
    {
        auto device = std::make_unique<DeviceSimulator>(board(id, mac));
        if (!device->start())
            return nullptr;
        m_boards.push_back(std::move(device));
        return m_boards.back().get();
    }

    void plugIn(const DeviceSimulator &device, UsbId adapter = LineBench::cp2102,
                const QString &description = LineBench::cp2102Name)
    {
        m_bench.plugIn(device.portPath(), adapter, description);
    }
    void plugIn(const QString &port, UsbId adapter = LineBench::cp2102, const QString &description = LineBench::cp2102Name)
    {
        m_bench.plugIn(port, adapter, description);
    }

    // A port named as an adapter's is, whatever board is on it: "ttyUSB0" (…) in the working
    // directory, a link to the board's terminal. Pulled, the name is gone for sure; a
    // terminal's own name may at once be another program's new terminal.
    static QString stablePort(int number = 0) { return QDir::current().filePath(QStringLiteral("ttyUSB%1").arg(number)); }
    static bool wire(const DeviceSimulator &device, const QString &port)
    {
        QFile::remove(port);
        return QFile::link(device.portPath(), port);
    }

    // The board goes with its terminal, as when it is pulled off the hub.
    void pull(DeviceSimulator *device, const QString &port)
    {
        m_ports.names->removeAll(port);
        QFile::remove(port);
        m_boards.erase(std::find_if(m_boards.begin(), m_boards.end(),
                                    [device](const std::unique_ptr<DeviceSimulator> &b) { return b.get() == device; }));
    }

    // The configurations the device was sent.
    static qsizetype uploadsTo(const DeviceSimulator &device)
    {
        const QList<QByteArray> &heard = device.received();
        return std::count_if(heard.begin(), heard.end(),
                             [](const QByteArray &message) { return message.startsWith(R"({"type":"debug")"); });
    }

    // The station log's lines after its header.
    static QStringList logLines()
    {
        QFile log(QDir::current().filePath("station-log.csv"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts).mid(1);
    }

    // The station log's passes as the line reads them back: where each ended and why, who ran
    // it with which recipe.
    static QList<QStringList> loggedPasses()
    {
        QFile log(QDir::current().filePath("station-log.csv"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> passes;
        for (const PassRecord &pass : readStationLog(log.readAll().toStdString()))
            passes << QStringList{QString::fromStdString(pass.port),     QString::fromStdString(pass.deviceId),
                                  QString::fromStdString(pass.mac),      QString::fromStdString(pass.stage),
                                  QString::fromStdString(pass.result),   QString::fromStdString(pass.reason),
                                  QString::fromStdString(pass.operatorName), QString::fromStdString(pass.recipe)};
        return passes;
    }

    // Another program that opens the terminal and keeps it open until it is ended; false if
    // it did not get that far.
    static bool holdElsewhere(QProcess &program, const QString &port)
    {
        program.start("/bin/sh", {"-c", "exec 3<>\"$0\" && echo held && exec sleep 60", port});
        return program.waitForReadyRead(5000) && program.readAll() == "held\n";
    }

    // The flasher stand-in was run on the port.
    static bool flashed(const DeviceSimulator &device)
    {
        return QFile::exists(QDir::current().filePath("args/" + QFileInfo(device.portPath()).fileName()));
    }

    void unplug(const DeviceSimulator &device) { m_ports.names->removeAll(device.portPath()); }

    // The boards plugged in, the program started and the view opened over them: its model,
    // or null.
    ProductionLineModel *openOn(const QList<DeviceSimulator *> &boards)
    {
        if (boards.contains(nullptr))
            return nullptr;
        for (const DeviceSimulator *board : boards)
            plugIn(*board);
        if (!startScene() || !QTest::qWaitFor([&] { return state().availablePorts().size() == boards.size(); }))
            return nullptr;
        return openLine();
    }

    // The view opened, its run's operator named: no start waits for the prompt.
    ProductionLineModel *openLine()
    {
        ProductionLineModel *line = scene().openProductionLine();
        if (line && !line->nameOperator(QStringLiteral("Ana")).isEmpty())
            return nullptr;
        return line;
    }

    QVariant tile(ProductionLineModel *line, const QString &port, const char *role)
    {
        return line->valueAt(line->rowOf(port), QString::fromLatin1(role));
    }

    // The tile of the port as drawn.
    QQuickItem *tileItem(const QString &port) { return scene().shown("lineTile_" + port); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bench.enter());
    }

    void init()
    {
        m_bench.reset();
    }

    void cleanup()
    {
        m_scene.reset();
        m_boards.clear();
        Messages::instance().setText(QString());
        QFile::remove(QDir::current().filePath("data.json"));
        QFile::remove(QDir::current().filePath("station-log.csv"));
        QFile::remove(QDir::current().filePath("registry-outbox.json"));
        QFile::remove(QDir::current().filePath("ved.oza"));
        QFile::remove(QDir::current().filePath("go"));
        for (const int number : {0, 1})
            QFile::remove(stablePort(number));
        QDir(QDir::current().filePath("args")).removeRecursively();
    }

    // One tile per port, with its adapter; tiles come and go with the ports.
    void tilesFollowThePorts()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(first && second);
        plugIn(*first);
        QVERIFY(startScene());
        QTRY_VERIFY(state().availablePorts().contains(first->portPath()));
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QCOMPARE(line->count(), 1);
        QCOMPARE(tile(line, first->portPath(), "stageText").toString(), "Ready");
        QVERIFY(tileItem(first->portPath()));
        QCOMPARE(MainScene::itemIn(tileItem(first->portPath()), "tileAdapter")->property("text").toString(),
                 "CP2102 USB to UART Bridge (10c4:ea60)");

        plugIn(*second);
        QTRY_COMPARE_WITH_TIMEOUT(line->count(), 2, plugInTimeoutMs);
        QTRY_VERIFY(tileItem(second->portPath()));
        unplug(*first);
        QTRY_COMPARE_WITH_TIMEOUT(line->count(), 1, plugInTimeoutMs);
        QCOMPARE(line->rowOf(first->portPath()), -1);
        QCOMPARE(line->rowOf(second->portPath()), 0);
        // Nothing was started: the devices heard nothing.
        QVERIFY(first->received().isEmpty());
        QVERIFY(second->received().isEmpty());
    }

    // Ports come in any order (a hub lists them as they enumerate): the tiles stand in the
    // order of their ports, ttyUSB2 before ttyUSB10, also for a port that comes later; once
    // they reach below the fold the scroll bar shows without a scroll.
    void tilesStandInPortOrder()
    {
        QStringList ports;
        for (const int n : {10, 2, 11, 0, 1, 9, 12, 3, 20, 4, 7})
            ports << QStringLiteral("/dev/ttyUSB%1").arg(n);
        ports << QStringLiteral("/dev/ttyACM1");
        *m_ports.names = ports.mid(0, 1);
        QVERIFY(startScene());
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QTRY_COMPARE(line->count(), 1);
        QQuickItem *scrollBar = scene().item("lineTilesScrollBar");
        QVERIFY(scrollBar);
        QCOMPARE(scrollBar->property("policy").toInt(), 0 /* ScrollBar.AsNeeded */);
        QTRY_COMPARE(scrollBar->property("contentItem").value<QQuickItem *>()->opacity(), 0.0);

        *m_ports.names = ports.mid(0, ports.size() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(line->count(), ports.size() - 1, plugInTimeoutMs);
        *m_ports.names = ports;
        QTRY_COMPARE_WITH_TIMEOUT(line->count(), ports.size(), plugInTimeoutMs);
        const QStringList inOrder{"/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3",
                                  "/dev/ttyUSB4", "/dev/ttyUSB7", "/dev/ttyUSB9", "/dev/ttyUSB10", "/dev/ttyUSB11",
                                  "/dev/ttyUSB12", "/dev/ttyUSB20"};
        for (int row = 0; row < inOrder.size(); ++row)
            QCOMPARE(line->valueAt(row, "port").toString(), inOrder[row]);
        // As drawn: row by row, left to right; the last ones below the fold.
        QQuickItem *grid = scene().item("lineTiles");
        for (int row = 1; row < 3; ++row) {
            QTRY_VERIFY(tileItem(inOrder[row - 1]) && tileItem(inOrder[row]));
            const QPointF before = tileItem(inOrder[row - 1])->position(), at = tileItem(inOrder[row])->position();
            QVERIFY2(at.y() > before.y() || (at.y() == before.y() && at.x() > before.x()), qPrintable(inOrder[row]));
        }
        QVERIFY(grid->property("contentHeight").toReal() > grid->height());
        QCOMPARE(scrollBar->property("policy").toInt(), 2 /* ScrollBar.AlwaysOn */);
        QVERIFY(scrollBar->isVisible());
        QTRY_VERIFY(scrollBar->property("contentItem").value<QQuickItem *>()->opacity() > 0.5);
    }

    // A screen reader hears each tile as its port, adapter and stage, then all it shows;
    // the flasher's progress by name and value, each button with its port, the counters as
    // one sentence. A reason longer than the tile holds is whole in its tool tip and in what
    // the screen reader says.
    void tilesAreHeardAndReasonsReadWhole()
    {
        QVERIFY(placeFlasher());
        DeviceSimulator *good = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *bad = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(good && bad);
        QFile failing(QDir::current().filePath("fail-" + QFileInfo(bad->portPath()).fileName()));
        QVERIFY(failing.open(QIODevice::WriteOnly));
        failing.close();
        const auto dropFailing = qScopeGuard([&] { failing.remove(); });
        plugIn(*good);
        plugIn(*bad);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        const QString adapter = QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)");
        QCOMPARE(spoken(scene().shown("lineCounters")), "0 done, 0 failed, 0 stopped, 0 re-runs, 0 rework; no boards per hour yet");
        QQuickItem *goodTile = tileItem(good->portPath());
        QVERIFY(goodTile);
        QCOMPARE(spoken(goodTile), good->portPath() + ", " + adapter + ": Ready");
        QCOMPARE(spoken(MainScene::itemIn(goodTile, "tileStartButton")), "Start " + good->portPath());
        QCOMPARE(MainScene::itemIn(goodTile, "tileStage")->property("font").value<QFont>().pixelSize(), 26);

        line->setFlash(true);
        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY(tile(line, good->portPath(), "progress").toInt() > 0);
        QQuickItem *progress = nullptr;
        QTRY_VERIFY((progress = MainScene::itemIn(tileItem(good->portPath()), "tileProgress")));
        QCOMPARE(spoken(progress), "Flashing " + good->portPath());
        // Its value as a screen reader says it, the percentage the tile shows.
        const auto said = [&] {
            const int percent = tile(line, good->portPath(), "progress").toInt();
            return spoken(progress, QAccessible::Description) == QStringLiteral("%1 %").arg(percent)
                   && progress->property("value").toInt() == percent && percent > 0;
        };
        QTRY_VERIFY(said());
        QCOMPARE(QAccessible::queryAccessibleInterface(progress)->role(), QAccessible::ProgressBar);

        QTRY_COMPARE_WITH_TIMEOUT(line->done() + line->failed(), 2, passTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(line->done(), 1);
        // The rate moves with the clock.
        const QRegularExpression counters("^1 done, 1 failed, 0 stopped, 0 re-runs, 0 rework; [1-9][0-9]* boards per hour$");
        QVERIFY2(counters.match(spoken(scene().shown("lineCounters"))).hasMatch(),
                 qPrintable(spoken(scene().shown("lineCounters"))));

        goodTile = tileItem(good->portPath());
        QCOMPARE(spoken(goodTile), good->portPath() + ", " + adapter + ": Done");
        QCOMPARE(spoken(goodTile, QAccessible::Description), "Device id: 1937840\nMAC: 24:0A:C4:1D:7E:50");
        // A done board runs again only on purpose.
        QCOMPARE(spoken(MainScene::itemIn(goodTile, "tileRerunButton")), "Run again " + good->portPath());

        // The failed board: "Failed" large, the sentence under it as far as it goes.
        QQuickItem *badTile = tileItem(bad->portPath());
        const QString sentence = tile(line, bad->portPath(), "stageText").toString();
        QVERIFY2(sentence.startsWith("Failed while flashing: The firmware flasher ended with an error: A fatal error")
                     && sentence.endsWith("if it does not answer."),
                 qPrintable(sentence));
        QCOMPARE(MainScene::itemIn(badTile, "tileStage")->property("text").toString(), "Failed");
        QQuickItem *reason = MainScene::itemIn(badTile, "tileReason");
        QVERIFY(reason);
        QCOMPARE(reason->property("text").toString(), sentence);
        QVERIFY(reason->property("truncated").toBool());
        QCOMPARE(spoken(badTile), bad->portPath() + ", " + adapter + ": Failed");
        QCOMPARE(spoken(badTile, QAccessible::Description), sentence);
        QCOMPARE(spoken(MainScene::itemIn(badTile, "tileStartButton"), QAccessible::Description), "Failed");
        QObject *tip = badTile->findChild<QObject *>("tileToolTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), sentence);
        QVERIFY(!tip->property("visible").toBool());
        QTest::mouseMove(scene().window(), badTile->mapToScene(QPointF(badTile->width() / 2, badTile->height() / 2)).toPoint());
        QTRY_VERIFY(tip->property("visible").toBool());
    }

    // The view names the station log the batch writes and shows its folder; the records that
    // wait for the shared registry are counted as they come and go, whoever moves them.
    void logAndOutboxAreInView()
    {
        // No shared registry listens there: a board's record stays in the outbox.
        m_prefs.values.insert(settingskeys::registryUrl,
                              QStringLiteral("postgresql:///line?host=%1/nowhere").arg(QDir::currentPath()));
        const QString outbox = QDir::current().filePath("registry-outbox.json");
        QVERIFY(writeFileAtomically(outbox, outboxWith(2)));
        DeviceSimulator *device = addBoard("1937840", "24:0A:C4:1D:7E:50");
        QVERIFY(device);
        plugIn(*device);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 1);
        ProductionLineModel *line = openLine();
        QVERIFY(line);

        const QString logPath = QDir::toNativeSeparators(QFileInfo(line->batch()->logPath()).absoluteFilePath());
        QCOMPARE(logPath, QDir::toNativeSeparators(QDir::current().absoluteFilePath("station-log.csv")));
        QCOMPARE(line->logPath(), logPath);
        QCOMPARE(scene().shown("lineLogPath")->property("text").toString(), "Station log: " + logPath);
        FolderOpenings openings;
        scene().click(scene().shown("lineLogFolderButton"));
        QCOMPARE(openings.urls, QList<QUrl>{QUrl::fromLocalFile(QDir::currentPath())});

        QTRY_COMPARE(line->outboxWaiting(), 2);
        QTRY_VERIFY(scene().shown("lineOutbox"));
        QCOMPARE(scene().shown("lineOutbox")->property("text").toString(),
                 "2 records wait in registry-outbox.json for the shared registry");
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        // The board's record and its pass's join them.
        QTRY_COMPARE_WITH_TIMEOUT(line->outboxWaiting(), 4, passTimeoutMs);
        QTRY_COMPARE(scene().shown("lineOutbox")->property("text").toString(), sharedOutboxWaitingNotice(4));
        QVERIFY(QFile::exists(line->logPath()));

        // Another program sent some, then the rest.
        QVERIFY(writeFileAtomically(outbox, outboxWith(1)));
        QTRY_COMPARE(line->outboxWaiting(), 1);
        QTRY_COMPARE(scene().shown("lineOutbox")->property("text").toString(),
                     "1 record waits in registry-outbox.json for the shared registry");
        QVERIFY(QFile::remove(outbox));
        QTRY_COMPARE(line->outboxWaiting(), 0);
        QTRY_VERIFY(!scene().shown("lineOutbox"));
    }

    // "Start all": every board is identified, configured and recorded; the counters move and
    // the main screen's own device and port stay as they were.
    void startAllRunsEveryBoard()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        ProductionLineModel *line = openOn({first, second});
        QVERIFY(line);
        QCOMPARE(line->startable(), 2);

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, passTimeoutMs);
        QCOMPARE(line->failed(), 0);
        QTRY_VERIFY(!line->running());
        for (DeviceSimulator *device : {first, second}) {
            QCOMPARE(tile(line, device->portPath(), "result").toString(), "done");
            QCOMPARE(tile(line, device->portPath(), "stageText").toString(), "Done");
            QCOMPARE(tile(line, device->portPath(), "deviceId").toString(), device->device().id);
            QCOMPARE(tile(line, device->portPath(), "mac").toString(), device->device().mac);
            QVERIFY(device->received().constLast().startsWith(R"({"type":"debug")"));
        }
        QVERIFY(scene().shown("lineDoneValue"));
        QCOMPARE(scene().shown("lineDoneValue")->property("text").toString(), "2");
        QCOMPARE(scene().shown("lineFailedValue")->property("text").toString(), "0");
        QVERIFY(line->boardsPerHour().toInt() > 0);
        // The main screen never connected to either.
        QVERIFY(!state().deviceConnected());
        QCOMPARE(state().deviceid(), QString());
        QVERIFY(!state().listLocked());
        // A done tile runs again only on purpose, with Run again.
        QQuickItem *rerun = MainScene::itemIn(tileItem(first->portPath()), "tileRerunButton");
        QVERIFY(rerun && rerun->isEnabled());
        QCOMPARE(rerun->property("text").toString(), "Run again");
        QVERIFY(!MainScene::itemIn(tileItem(first->portPath()), "tileStartButton"));
    }

    // Start all on boards that are done starts nothing and counts nothing again; Run again
    // on a tile runs its board once more, counted as a re-run, never as a duplicate of itself,
    // and its log line says so.
    void doneBoardsRunAgainOnlyOnPurpose()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        ProductionLineModel *line = openOn({first, second});
        QVERIFY(line);
        scene().click(scene().shown("lineStartAllButton"));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, passTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(logLines().size(), 2);

        QCOMPARE(line->startable(), 0);
        QVERIFY(!scene().shown("lineStartAllButton")->isEnabled());
        line->startAll();
        QVERIFY(!line->checkingPorts());
        QVERIFY(!line->running());
        QCOMPARE(uploadsTo(*first), 1);
        QCOMPARE(uploadsTo(*second), 1);
        QCOMPARE(line->done(), 2);
        QCOMPARE(logLines().size(), 2);

        QVERIFY(tile(line, first->portPath(), "canRerun").toBool());
        scene().click(MainScene::itemIn(tileItem(first->portPath()), "tileRerunButton"));
        QTRY_COMPARE_WITH_TIMEOUT(line->reruns(), 1, passTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(uploadsTo(*first), 2);
        QCOMPARE(line->done(), 2);
        QCOMPARE(line->failed(), 0);
        QCOMPARE(tile(line, first->portPath(), "result").toString(), "done");
        QCOMPARE(tile(line, first->portPath(), "duplicateOf").toString(), QString());
        QVERIFY(!MainScene::itemIn(tileItem(first->portPath()), "tileDuplicate"));
        QCOMPARE(scene().shown("lineRerunsValue")->property("text").toString(), "1");
        QCOMPARE(scene().shown("lineDoneValue")->property("text").toString(), "2");
        const QList<QStringList> passes = loggedPasses();
        QCOMPARE(passes.size(), 3);
        // The board was met before: its first pass, in this batch.
        const QString rework = QString::fromStdString(reworkText(line->batch()->pass(first->portPath())->earlier()));
        QVERIFY2(rework.startsWith("rework: pass 2, last done ") && rework.endsWith(" by Ana"), qPrintable(rework));
        QCOMPARE(passes.last(), (QStringList{first->portPath(), "1937840", "24:0A:C4:1D:7E:50", "done", "done",
                                             rework + "; re-run", "Ana", line->recipe()}));
    }

    // A start that every board would fail does not start: Start all and the tiles' buttons
    // are off and the view says why, until the cause is mended.
    void startsThatCannotSucceedAreRefused_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no items") << "no items" << "No items to upload: add the boards' items on the main screen first";
        QTest::newRow("list refused") << "list refused" << "The item list cannot be uploaded (%1): correct it on the main screen first";
        QTest::newRow("online without credentials")
            << "online"
            << "Online without server credentials: load a keys file on the main screen, or switch the line to Offline";
        QTest::newRow("flash without a flasher")
            << "flash"
            << "No firmware flasher found. Put \"ved.oza\" in %1 or beside the program, or name its place in the "
               "settings/flasherPath setting. Or untick \"Flash firmware\".";
    }
    void startsThatCannotSucceedAreRefused()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        DeviceSimulator *board = addBoard("1937840", "24:0A:C4:1D:7E:50");
        ProductionLineModel *line = openOn({board});
        QVERIFY(line);
        QVERIFY(line->startBlockedReason().isEmpty());
        QVERIFY(!scene().shown("lineStartBlocked"));
        QVERIFY(scene().shown("lineStartAllButton")->isEnabled());

        const auto addDht = [&] { state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::dht)))); };
        if (cause == "no items") {
            state().removeItem(0);
        } else if (cause == "list refused") {
            addDht();
            addDht();
            const std::string check = errorchck(state().data());
            QVERIFY(check != checkmessage::ok);
            reason = reason.arg(QString::fromStdString(check));
        } else if (cause == "online") {
            scene().click(scene().shown("lineOnlineSwitch"));
            QVERIFY(line->online());
        } else {
            scene().click(scene().shown("lineFlashBox"));
            QVERIFY(line->flash());
            reason = reason.arg(QDir::toNativeSeparators(QDir::currentPath()));
        }
        QCOMPARE(line->startBlockedReason(), reason);
        QVERIFY(scene().shown("lineStartBlocked"));
        QCOMPARE(scene().shown("lineStartBlocked")->property("text").toString(), reason);
        QVERIFY(!scene().shown("lineStartAllButton")->isEnabled());
        QVERIFY(!MainScene::itemIn(tileItem(board->portPath()), "tileStartButton")->isEnabled());
        line->startAll();
        line->start(0);
        QVERIFY(!line->checkingPorts());
        QVERIFY(!line->running());
        QCOMPARE(line->failed(), 0);
        QVERIFY(board->receivedBytes().isEmpty());

        // Mended, the line may start.
        if (cause == "no items") {
            state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        } else if (cause == "list refused") {
            state().removeItem(2);
            state().removeItem(1);
        } else if (cause == "online") {
            scene().click(scene().shown("lineOnlineSwitch"));
        } else {
            QVERIFY(placeFlasher());
        }
        QTRY_COMPARE(line->startBlockedReason(), QString());
        QTRY_VERIFY(scene().shown("lineStartAllButton")->isEnabled());
        QVERIFY(!scene().shown("lineStartBlocked"));
    }

    // Boards pulled off the hub while they are flashed or restart keep their tiles: the port,
    // the stage and, in red, what the board holds, until the operator clears the tile or the
    // port starts a new board.
    void pulledBoardsKeepTheirTiles_data()
    {
        QTest::addColumn<QByteArray>("flasher");
        // What the tile says once the flasher has written this much, or the board restarts.
        QTest::addColumn<QString>("pullAt");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("removedText");
        // A flasher whose board goes half way: it fails once told to go on ("go").
        QTest::newRow("while flashing")
            << QByteArray("#!/bin/sh\n"
                          "echo 'Writing at 0x00010000... (10 %)'\n"
                          "while [ ! -e go ]; do sleep 0.05; done\n"
                          "echo 'A fatal error occurred: Could not open port'\n"
                          "exit 2\n")
            << "Flashing 10 %" << "flashing" << "Board removed while flashing: firmware not fully written, not configured";
        QTest::newRow("while restarting")
            << QByteArray() << "Restarting" << "restarting" << "Board removed while restarting: flashed, not configured";
    }
    void pulledBoardsKeepTheirTiles()
    {
        QFETCH(QByteArray, flasher);
        QFETCH(QString, pullAt);
        QFETCH(QString, stage);
        QFETCH(QString, removedText);
        // Long enough to pull the boards while they restart.
        m_prefs.values.insert(settingskeys::flasherResetWaitMs, "3000");
        QVERIFY(flasher.isEmpty() ? placeFlasher() : placeFlasher(flasher));
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(first && second);
        const QString port = stablePort(0);
        const QString secondPort = stablePort(1);
        QVERIFY(wire(*first, port) && wire(*second, secondPort));
        plugIn(port);
        plugIn(secondPort);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        line->setFlash(true);
        // Each board is pulled as soon as its tile says it is there.
        QStringList pulled;
        const QMetaObject::Connection puller = connect(line, &QAbstractItemModel::dataChanged, this, [&] {
            for (const std::pair<DeviceSimulator *, QString> &board : {std::pair{first, port}, std::pair{second, secondPort}}) {
                if (pulled.contains(board.second) || tile(line, board.second, "stageText").toString() != pullAt)
                    continue;
                pulled << board.second;
                // Once the signal that told it has returned.
                QTimer::singleShot(0, this, [this, board] { pull(board.first, board.second); });
            }
        });
        scene().click(scene().shown("lineStartAllButton"));
        QTRY_COMPARE_WITH_TIMEOUT(pulled.size(), 2, passTimeoutMs);
        disconnect(puller);
        QTRY_VERIFY(!QFile::exists(port) && !QFile::exists(secondPort));
        QFile go(QDir::current().filePath("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();

        QTRY_COMPARE_WITH_TIMEOUT(line->failed(), 2, passTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state().availablePorts().contains(port) && !state().availablePorts().contains(secondPort),
                                 plugInTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(line->count(), 2);
        QCOMPARE(line->startable(), 0);
        for (const QString &each : {port, secondPort}) {
            QVERIFY(tile(line, each, "removed").toBool());
            QCOMPARE(tile(line, each, "result").toString(), "failed");
            QCOMPARE(tile(line, each, "stageText").toString(), removedText);
            QQuickItem *drawn = tileItem(each);
            QVERIFY(drawn);
            QCOMPARE(MainScene::itemIn(drawn, "tileStage")->property("text").toString(), "Board removed");
            QCOMPARE(MainScene::itemIn(drawn, "tileReason")->property("text").toString(), removedText);
            QCOMPARE(spoken(drawn), each + ", CP2102 USB to UART Bridge (10c4:ea60): Board removed");
            QCOMPARE(spoken(drawn, QAccessible::Description), removedText);
            QCOMPARE(spoken(MainScene::itemIn(drawn, "tileClearButton")), "Clear " + each);
        }
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        for (const QString &each : {port, secondPort})
            QCOMPARE(lines.filter("," + each + ",,," + stage + ",failed,\"" + removedText + "; ").size(), 1);

        // Cleared, the tile goes.
        scene().click(MainScene::itemIn(tileItem(secondPort), "tileClearButton"));
        QTRY_COMPARE(line->rowOf(secondPort), -1);
        QVERIFY(tile(line, port, "removed").toBool());

        // A new board on the port of the tile that stayed starts afresh on it.
        QVERIFY(placeFlasher());
        DeviceSimulator *next = addBoard("1937842", "24:0A:C4:1D:7E:52");
        QVERIFY(next && wire(*next, port));
        scene().click(scene().shown("lineAutoStartSwitch"));
        plugIn(port);
        QTRY_VERIFY_WITH_TIMEOUT(line->running(), plugInTimeoutMs + holderLookTimeoutMs);
        QVERIFY(!tile(line, port, "removed").toBool());
        QVERIFY(!MainScene::itemIn(tileItem(port), "tileClearButton"));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QCOMPARE(tile(line, port, "deviceId").toString(), "1937842");
        QCOMPARE(tile(line, port, "stageText").toString(), "Done");
        QCOMPARE(line->failed(), 2);
    }

    // With flashing chosen in the view, each tile goes through the flasher's progress, the
    // restart and the upload; the flasher gets the view's speed and erase choice. Closing the
    // window while a board is flashed asks first.
    void flashingPassesShowTheirStages()
    {
        QVERIFY(placeFlasher());
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(first && second);
        plugIn(*first);
        plugIn(*second);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        scene().click(scene().shown("lineFlashBox"));
        scene().click(scene().shown("lineEraseBox"));
        QVERIFY(line->flash() && line->erase());
        line->setBaudRate("921600");

        // Every text the first tile shows, in order.
        QStringList seen;
        connect(line, &QAbstractItemModel::dataChanged, this, [&] {
            const QString text = tile(line, first->portPath(), "stageText").toString();
            if (seen.isEmpty() || seen.constLast() != text)
                seen << text;
        });
        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY(tile(line, first->portPath(), "progress").toInt() > 0);
        QTRY_VERIFY(MainScene::itemIn(tileItem(first->portPath()), "tileProgress"));
        QVERIFY(state().lineFlashing());
        scene().window()->close();
        QTRY_VERIFY(scene().object("flasherCloseGuard")->property("opened").toBool());
        QVERIFY(scene().window()->isVisible());
        scene().click(scene().shown("keepOpenButton"));

        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, passTimeoutMs);
        QVERIFY(!state().lineFlashing());
        // The stages in their order, the flasher's progress among them.
        const qsizetype flashing = seen.indexOf(QRegularExpression("Flashing [1-9][0-9]* %"));
        QVERIFY2(flashing >= 0, qPrintable(seen.join(" | ")));
        QVERIFY(flashing < seen.indexOf("Restarting"));
        QVERIFY(seen.indexOf("Restarting") < seen.indexOf("Identifying"));
        QCOMPARE(seen.constLast(), "Done");
        for (DeviceSimulator *device : {first, second}) {
            QFile args(QDir::current().filePath("args/" + QFileInfo(device->portPath()).fileName()));
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                     QStringList({"-port", device->portPath(), "-baudrate", "921600", "-erase", "true"}));
            QCOMPARE(tile(line, device->portPath(), "deviceId").toString(), device->device().id);
        }
        // The main screen's own flasher text was never touched.
        QCOMPARE(state().flasherText(), QString());
        QVERIFY(!state().deviceConnected());
    }

    // Stop while a board is flashed: the flasher writes to its end, then the pass ends
    // without going on to the board, counted as stopped and saying the board is flashed, not
    // configured; nothing new starts meanwhile, and boards still start as they are plugged
    // in once the line has stopped.
    void stopWaitsForTheFlasher()
    {
        QVERIFY(placeFlasher());
        DeviceSimulator *board = addBoard("1937840", "24:0A:C4:1D:7E:50");
        ProductionLineModel *line = openOn({board});
        QVERIFY(line);
        line->setFlash(true);
        line->setStartAsPluggedIn(true);
        line->startAll();
        BoardPass *pass = line->batch()->pass(board->portPath());
        QVERIFY(pass);
        QStringList flasherLines;
        connect(pass, &BoardPass::flasherLine, this, [&](const QString &text) { flasherLines << text; });
        QTRY_VERIFY(tile(line, board->portPath(), "progress").toInt() > 0);

        scene().click(scene().shown("lineStopButton"));
        QVERIFY(line->stopping());
        QVERIFY(line->running());
        QVERIFY(line->startAsPluggedIn());
        QCOMPARE(scene().shown("lineStopButton")->property("text").toString(), "Stopping\u2026");
        QVERIFY(!scene().shown("lineStartAllButton")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!line->running(), passTimeoutMs);
        QVERIFY(flasherLines.contains(flasher::resetLine));
        QCOMPARE(tile(line, board->portPath(), "stageText").toString(), "Stopped: flashed, not configured");
        QCOMPARE(tile(line, board->portPath(), "result").toString(), "stopped");
        QCOMPARE(MainScene::itemIn(tileItem(board->portPath()), "tileStage")->property("text").toString(), "Stopped");
        QCOMPARE(MainScene::itemIn(tileItem(board->portPath()), "tileReason")->property("text").toString(),
                 "Stopped: flashed, not configured");
        QCOMPARE(line->stopped(), 1);
        QCOMPARE(line->failed(), 0);
        QCOMPARE(scene().shown("lineStoppedValue")->property("text").toString(), "1");
        QCOMPARE(scene().shown("lineFailedValue")->property("text").toString(), "0");
        const QList<QStringList> passes = loggedPasses();
        QCOMPARE(passes.size(), 1);
        QCOMPARE(passes.first(), (QStringList{board->portPath(), "", "", "restarting", "stopped", "flashed, not configured",
                                              "Ana", line->recipe()}));
        QVERIFY(board->received().isEmpty());
        QVERIFY(!line->stopping());
        QVERIFY(tile(line, board->portPath(), "startable").toBool());
        QVERIFY(line->startAsPluggedIn());
        QVERIFY(scene().shown("lineAutoStartSwitch")->property("checked").toBool());
    }

    // While a pass runs the main screen's list cannot change: its operations refuse with a
    // notice, the view shows the list read-only; once the batch has stopped it can.
    void listIsReadOnlyWhileABatchRuns()
    {
        DeviceSimulator *silent = addBoard("1937840", "24:0A:C4:1D:7E:50");
        QVERIFY(silent);
        silent->device().silent = true;
        plugIn(*silent);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 1);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QCOMPARE(scene().shown("lineItem_0")->property("text").toString(), "1. Kitchen");

        line->startAll();
        QTRY_VERIFY(line->running());
        QVERIFY(state().listLocked());
        QCOMPARE(scene().shown("lineListNote")->property("text").toString(), "Read-only while the line runs");
        QVERIFY(!scene().shown("lineFlashBox")->isEnabled());
        QVERIFY(!scene().shown("lineCloseButton")->isEnabled());
        QSignalSpy notices(&state(), &ConfigState::notice);
        const auto refused = [&] {
            return notices.size() == 1 && notices.takeFirst().first().toString() == linetext::listLocked
                   && state().data().size() == 1 && state().data()[0].value(itemkey::name) == "Kitchen"
                   && scene().shown("lineItem_0")->property("text").toString() == "1. Kitchen";
        };
        state().clean();
        QVERIFY(refused());
        state().removeItem(0);
        QVERIFY(refused());
        state().setItemName(0, "Hall");
        QVERIFY(refused());
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        QVERIFY(refused());

        scene().click(scene().shown("lineStopButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!line->running(), passTimeoutMs);
        QCOMPARE(line->stopped(), 1);
        QCOMPARE(line->failed(), 0);
        QCOMPARE(tile(line, silent->portPath(), "result").toString(), "stopped");
        QCOMPARE(tile(line, silent->portPath(), "stageText").toString(), "Stopped: not configured");
        QVERIFY(!state().listLocked());
        state().setItemName(0, "Hall");
        QCOMPARE(QString::fromStdString(state().data()[0].value(itemkey::name)), "Hall");
        QTRY_COMPARE(scene().shown("lineItem_0")->property("text").toString(), "1. Hall");
    }

    // With "Start boards as they are plugged in" a board starts by itself; unplugged after
    // its result, its tile goes, and the next board on the hub starts in turn.
    void boardsStartAsTheyArePluggedIn()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        DeviceSimulator *already = addBoard("5550123", "24:0A:C4:99:00:11");
        QVERIFY(first && second && already);
        plugIn(*already);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 1);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        scene().click(scene().shown("lineAutoStartSwitch"));
        QVERIFY(line->startAsPluggedIn());

        plugIn(*first);
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, plugInTimeoutMs + passTimeoutMs);
        QCOMPARE(tile(line, first->portPath(), "deviceId").toString(), "1937840");
        unplug(*first);
        QTRY_COMPARE_WITH_TIMEOUT(line->rowOf(first->portPath()), -1, plugInTimeoutMs);
        plugIn(*second);
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, plugInTimeoutMs + passTimeoutMs);
        QCOMPARE(tile(line, second->portPath(), "result").toString(), "done");
        // The port that was there before is no board plugged in; the main screen took none.
        QCOMPARE(tile(line, already->portPath(), "stageText").toString(), "Ready");
        QVERIFY(already->received().isEmpty());
        QVERIFY(!state().deviceConnected());
    }

    // A port the main screen has open is shown as such and never started.
    void mainScreenPortIsLeftAlone()
    {
        DeviceSimulator *own = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *other = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(own && other);
        plugIn(*own);
        plugIn(*other);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        state().choosePort(own->portPath());
        state().connectPort();
        QTRY_VERIFY(state().deviceConnected());
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QCOMPARE(tile(line, own->portPath(), "stageText").toString(), "In use by the main screen");
        QVERIFY(!tile(line, own->portPath(), "startable").toBool());
        QCOMPARE(line->startable(), 1);
        // Connect asks for the key three times, a second apart; after those the port is quiet
        // unless the line talks to it.
        QTRY_COMPARE_WITH_TIMEOUT(own->received().size(), 3, 5000);
        const qsizetype heard = own->received().size();

        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QCOMPARE(tile(line, own->portPath(), "hasRun").toBool(), false);
        QCOMPARE(own->received().size(), heard);
        QVERIFY(state().linkOpen());
        QCOMPARE(state().deviceid(), "1937840");

        // Once the main screen lets it go, the tile may start.
        state().closePort();
        QTRY_VERIFY(tile(line, own->portPath(), "startable").toBool());
        QCOMPARE(tile(line, own->portPath(), "stageText").toString(), "Ready");
    }

    // A port another program has open is never opened by the line: not by Start all, not
    // when it is plugged in while boards start by themselves. Its tile says why, and starts
    // once the other program has let it go. The look runs off the window's thread.
    void portsHeldByAnotherProgramAreLeftAlone()
    {
        DeviceSimulator *held = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *free = addBoard("1937841", "24:0A:C4:1D:7E:51");
        DeviceSimulator *heldLater = addBoard("1937842", "24:0A:C4:1D:7E:52");
        QVERIFY(held && free && heldLater);
        QProcess other;
        QProcess otherLater;
        const auto endOthers = qScopeGuard([&] {
            for (QProcess *program : {&other, &otherLater}) {
                program->kill();
                program->waitForFinished();
            }
        });
        QVERIFY(holdElsewhere(other, held->portPath()));
        QVERIFY(holdElsewhere(otherLater, heldLater->portPath()));
        m_ports.opened = 0;
        plugIn(*held);
        plugIn(*free);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QTRY_COMPARE_WITH_TIMEOUT(tile(line, held->portPath(), "stageText").toString(), heldText, holderLookTimeoutMs);
        QCOMPARE(MainScene::itemIn(tileItem(held->portPath()), "tileStage")->property("text").toString(), heldText);

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QTRY_VERIFY(!line->running());
        QCOMPARE(tile(line, free->portPath(), "result").toString(), "done");
        QCOMPARE(tile(line, held->portPath(), "stageText").toString(), heldText);
        QCOMPARE(tile(line, held->portPath(), "hasRun").toBool(), false);

        line->setStartAsPluggedIn(true);
        plugIn(*heldLater);
        QTRY_VERIFY_WITH_TIMEOUT(line->rowOf(heldLater->portPath()) >= 0, plugInTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(tile(line, heldLater->portPath(), "stageText").toString(), heldText,
                                  holderLookTimeoutMs);
        QCOMPARE(tile(line, heldLater->portPath(), "hasRun").toBool(), false);
        QCOMPARE(line->done() + line->failed(), 1);
        QVERIFY(held->receivedBytes().isEmpty());
        QVERIFY(heldLater->receivedBytes().isEmpty());
        QCOMPARE(m_ports.opened, 1);

        // Let go, the port starts on its tile's button.
        other.kill();
        QVERIFY(other.waitForFinished());
        line->start(line->rowOf(held->portPath()));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, passTimeoutMs);
        QCOMPARE(tile(line, held->portPath(), "result").toString(), "done");
        QVERIFY(m_ports.holderLooks > 0);
        QCOMPARE(m_ports.holderLooksOnMainThread, 0);
    }

    // Start all flashes the boards at once, and a port on another adapter (a GPS receiver)
    // only when the operator says so in the question that names it.
    void otherAdaptersWaitForTheOperator()
    {
        QVERIFY(placeFlasher());
        DeviceSimulator *boardOne = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *gps = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(boardOne && gps);
        plugIn(*boardOne);
        plugIn(*gps, gpsReceiver, QStringLiteral("u-blox GNSS receiver (1546:01a8)"));
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 2);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        line->setFlash(true);
        QCOMPARE(line->startable(), 2);
        QObject *prompt = scene().object("lineOthersPrompt");
        QVERIFY(prompt);

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY_WITH_TIMEOUT(prompt->property("opened").toBool(), holderLookTimeoutMs);
        QCOMPARE(line->othersAwaiting(), QStringList{gps->portPath()});
        QCOMPARE(scene().shown("lineOthersQuestion")->property("text").toString(),
                 "Not on a USB serial adapter that boards use: " + gps->portPath()
                     + " (u-blox GNSS receiver (1546:01a8)). Start them too? The line would flash them as it does boards.");
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QVERIFY(flashed(*boardOne));
        QVERIFY(!flashed(*gps));
        scene().click(scene().shown("lineLeaveOthersButton"));
        QTRY_VERIFY(!prompt->property("visible").toBool());
        QVERIFY(line->othersAwaiting().isEmpty());
        QTRY_VERIFY(!line->running());
        QVERIFY(!flashed(*gps));
        QCOMPARE(tile(line, gps->portPath(), "hasRun").toBool(), false);
        QVERIFY(gps->receivedBytes().isEmpty());

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY_WITH_TIMEOUT(prompt->property("opened").toBool(), holderLookTimeoutMs);
        scene().click(scene().shown("lineStartOthersButton"));
        QTRY_COMPARE_WITH_TIMEOUT(tile(line, gps->portPath(), "result").toString(), "done", passTimeoutMs);
        QVERIFY(flashed(*gps));
    }

    // The same device id twice in one batch (a board put back on the hub) is flagged.
    void sameIdTwiceIsFlagged()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *again = addBoard("1937840", "24:0A:C4:1D:7E:50");
        QVERIFY(first && again);
        plugIn(*first);
        QVERIFY(startScene());
        QTRY_COMPARE(state().availablePorts().size(), 1);
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        plugIn(*again);
        QTRY_COMPARE_WITH_TIMEOUT(line->count(), 2, plugInTimeoutMs);
        line->start(line->rowOf(again->portPath()));
        QTRY_VERIFY_WITH_TIMEOUT(!tile(line, again->portPath(), "duplicateOf").toString().isEmpty(), passTimeoutMs);
        QCOMPARE(tile(line, again->portPath(), "duplicateOf").toString(), first->portPath());
        QTRY_VERIFY(MainScene::itemIn(tileItem(again->portPath()), "tileDuplicate"));
        // The port it names is whole on the tile, and said with the tile.
        QQuickItem *note = MainScene::itemIn(tileItem(again->portPath()), "tileDuplicate");
        QCOMPARE(note->property("text").toString(), "Same device id as the board on\n" + first->portPath());
        QVERIFY(!note->property("truncated").toBool());
        QVERIFY(spoken(tileItem(again->portPath()), QAccessible::Description).endsWith(note->property("text").toString()));
        QCOMPARE(tile(line, first->portPath(), "duplicateOf").toString(), QString());
    }
};

QTEST_MAIN(TestProductionLine)
#include "test_productionline.moc"
