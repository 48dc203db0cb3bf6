// The line's yield in the Production line's panel, in the real scene: a shift's station log
// whose figures are counted by hand below, the figures and bars as drawn and as a screen
// reader hears them, a pass of a simulated board that counts them again, and a shared
// registry that cannot be reached; and the passes the line records on the shared registry.
#include "addpin.h"
#include "appsettings.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "lineyield.h"
#include "lineworktexts.h"
#include "lineyieldmodel.h"
#include "mainscene.h"
#include "productionlinemodel.h"
#include "postgresregistry.h"
#include "stationlogline.h"
#include "testfiles.h"
#include "testregistrycluster.h"
#include "testserialports.h"

#include <QAccessible>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// A pass without flashing: three key requests at most, then the upload.
constexpr int passTimeoutMs = 15000;
// A count over a file or a refused connection.
constexpr int countTimeoutMs = 10000;

const std::string cp2102 = "10c4:ea60";
const std::string ch340 = "1a86:7523";

// One line of the shift's log, `minutesAgo` before the test runs.
struct LoggedPass {
    int minutesAgo;
    std::string port, adapter, deviceId, result, stage;
};

// A shift of three hours and a board seen before it. Counted by hand, in the window (the
// last three hours: every line but the first):
//   passes 11: done 6 (1001, 1002, 1003 again, 1005, 1006, 1009), failed 4, stopped 1 (1002);
//   first passes 8 (1002, 1003, the board with no id, 1004, 1005, 1006, 1008, 1009), 4 of
//   them done (1002, 1005, 1006, 1009): 50.0%; 1001 was done before the shift, 1003 and
//   1002 come again in it;
//   done in the last hour: 1006 and 1009;
//   failures by stage: flashing 2 (1004, 1008), identifying 1, uploading 1 (1003);
//   by port: USB2 2 (no id, 1004), USB0 1 (1008), USB1 1 (1003);
//   by adapter: 10c4:ea60 3, 1a86:7523 1.
const std::vector<LoggedPass> shift{
        {300, "/dev/ttyUSB0", cp2102, "1001", "done", "done"},
        {170, "/dev/ttyUSB0", cp2102, "1001", "done", "done"},
        {160, "/dev/ttyUSB0", cp2102, "1002", "done", "done"},
        {150, "/dev/ttyUSB1", ch340, "1003", "failed", "uploading"},
        {140, "/dev/ttyUSB1", ch340, "1003", "done", "done"},
        {130, "/dev/ttyUSB2", cp2102, "", "failed", "identifying"},
        {100, "/dev/ttyUSB2", cp2102, "1004", "failed", "flashing"},
        {90, "/dev/ttyUSB0", cp2102, "1005", "done", "done"},
        {40, "/dev/ttyUSB1", ch340, "1006", "done", "done"},
        {30, "/dev/ttyUSB2", cp2102, "1002", "stopped", "flashing"},
        {20, "/dev/ttyUSB0", cp2102, "1008", "failed", "flashing"},
        {10, "/dev/ttyUSB0", cp2102, "1009", "done", "done"},
};

// The passes of a second station in the same hours: with the shift's, the whole line's 13
// passes, 7 done, 5 failed; 10 first passes, 5 of them done; 3 done in the last hour.
const std::vector<LoggedPass> otherStation{
        {50, "/dev/ttyUSB5", cp2102, "2005", "done", "done"},
        {45, "/dev/ttyUSB5", cp2102, "2006", "failed", "uploading"},
};

// The pass of `logged` in a shift that ends now, at `station`.
PassRecord shiftPass(const LoggedPass &logged, const QDateTime &now, const std::string &station = "bench-1")
{
    PassRecord pass;
    pass.recordedAt = now.addSecs(-60LL * logged.minutesAgo).toString(Qt::ISODate).toStdString();
    pass.station = station;
    pass.operatorName = "Ana";
    pass.port = logged.port;
    pass.adapter = logged.adapter;
    pass.deviceId = logged.deviceId;
    pass.mac = logged.deviceId.empty() ? "" : "24:0A:C4:00:" + logged.deviceId.substr(0, 2) + ":" + logged.deviceId.substr(2);
    pass.recipe = "3f9a0c12de45";
    pass.result = logged.result;
    pass.stage = logged.stage;
    pass.reason = logged.result == "done" ? "" : "the board did not answer";
    pass.durations = logged.result == "done" ? R"({"identifying":300,"uploading":900})" : R"({"flashing":4100})";
    return pass;
}

QByteArray shiftLog()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::string text = stationLogHeader();
    for (const LoggedPass &logged : shift) {
        const PassRecord pass = shiftPass(logged, now);
        text += stationLogLine({pass.recordedAt, pass.port, pass.deviceId, pass.mac, pass.stage, pass.result, pass.reason,
                                pass.station, pass.operatorName, pass.adapter, pass.recipe, pass.durations});
    }
    return QByteArray::fromStdString(text);
}

// What a screen reader hears of an item.
QString spoken(QQuickItem *item)
{
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class TestLineYield : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    TestSerialPorts m_ports;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<DeviceSimulator> m_board;
    std::unique_ptr<MainScene> m_scene;
    QString m_startDir;

    MainScene &scene() { return *m_scene; }
    QString logPath() const { return m_work->filePath("station-log.csv"); }

    // The Production line open on the boards' ports, its run's operator named.
    ProductionLineModel *openLine()
    {
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        m_scene = std::make_unique<MainScene>(services);
        if (!scene().ready())
            return nullptr;
        scene().state().setOnlinemode(false);
        scene().state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        ProductionLineModel *line = nullptr;
        if (!QTest::qWaitFor([&] { return scene().state().availablePorts().size() == m_ports.names->size(); })
            || !(line = scene().openProductionLine()))
            return nullptr;
        // No start waits for the operator's prompt.
        line->nameOperator(QStringLiteral("Ana"));
        return line;
    }

    // The Production line open on the board's port with the yield panel shown; its model.
    LineYieldModel *openPanel()
    {
        if (!openLine())
            return nullptr;
        QQuickItem *button = scene().shown("lineYieldButton");
        if (!button)
            return nullptr;
        scene().click(button);
        if (!QTest::qWaitFor([&] { return scene().shown("lineYieldPanel") != nullptr; }))
            return nullptr;
        return qobject_cast<LineYieldModel *>(scene().object("lineYieldModel"));
    }

    // Types the shift's start into its field and leaves it.
    void startShiftAt(const QDateTime &start)
    {
        QQuickItem *field = scene().shown("yieldShiftField");
        QVERIFY(field);
        scene().click(field);
        QMetaObject::invokeMethod(field, "selectAll");
        scene().type(start.toLocalTime().toString("HH:mm"));
        scene().key(Qt::Key_Return);
    }

    // The accessible names of the bars drawn under `prefix`_0, _1, …
    QStringList barNames(const QString &prefix)
    {
        QStringList names;
        for (int n = 0; QQuickItem *bar = scene().shown(prefix + "_" + QString::number(n)); ++n)
            names << spoken(bar);
        return names;
    }

private slots:
    void initTestCase()
    {
        // The bars give their names to the accessibility layer only once it is active.
        QAccessible::setActive(true);
        m_startDir = QDir::currentPath();
    }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_prefs = FakePreferenceStore{};
        SimulatedDevice device;
        device.id = QStringLiteral("2001");
        device.mac = QStringLiteral("24:0A:C4:00:20:01");
        m_board = std::make_unique<DeviceSimulator>(device);
        QVERIFY(m_board->start());
        m_ports.names = QStringList{m_board->portPath()};
        m_ports.usbIds.insert(m_board->portPath(), UsbId{0x10c4, 0xea60});
        m_ports.descriptions.insert(m_board->portPath(), QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)"));
    }

    void cleanup()
    {
        m_scene.reset();
        m_board.reset();
        QDir::setCurrent(m_startDir);
        m_work.reset();
    }

    // The shift's figures as counted by hand, drawn, and heard bar by bar; a board done on
    // the line counts them again.
    void showsTheShiftsFiguresAndCountsEachPass()
    {
        QVERIFY(writeAll(logPath(), shiftLog()));
        LineYieldModel *figures = openPanel();
        QVERIFY(figures);
        // Opened: the passes since then, none.
        QTRY_COMPARE_WITH_TIMEOUT(figures->passesText(), QString("0 passes: 0 done, 0 failed, 0 stopped"), countTimeoutMs);
        QCOMPARE(figures->yieldFigure(), QString("\u2014"));

        startShiftAt(QDateTime::currentDateTime().addSecs(-3 * 3600));
        QTRY_COMPARE_WITH_TIMEOUT(figures->yieldText(), QString("First-pass yield 50.0%  (4 of 8)"), countTimeoutMs);
        QCOMPARE(spoken(scene().shown("yieldFigure")), QString("First-pass yield 50.0%  (4 of 8)"));
        QCOMPARE(scene().shown("yieldFigureValue")->property("text").toString(), QString("50.0%"));
        QCOMPARE(figures->passesText(), QString("11 passes: 6 done, 4 failed, 1 stopped"));
        QCOMPARE(figures->doneLastHour(), 2);
        QVERIFY(scene().shown("yieldRate")->property("text").toString().startsWith("2 boards in the last hour, 2."));
        QVERIFY(figures->sourceText().startsWith("This station's log, since "));
        QCOMPARE(figures->problemText(), QString());

        QCOMPARE(barNames("yieldStageBar"),
                 QStringList({"flashing: 2 failures", "identifying: 1 failure", "uploading: 1 failure"}));
        scene().click(scene().shown("yieldByPort"));
        QTRY_COMPARE(barNames("yieldPortBar"), QStringList({"/dev/ttyUSB2: 2 failures", "/dev/ttyUSB0: 1 failure",
                                                            "/dev/ttyUSB1: 1 failure"}));
        scene().click(scene().shown("yieldByAdapter"));
        QTRY_COMPARE(barNames("yieldAdapterBar"), QStringList({"10c4:ea60: 3 failures", "1a86:7523: 1 failure"}));
        // The longest bar is drawn whole, the others to their share.
        QCOMPARE(figures->adapterBars().at(1).toMap().value("share").toDouble(), 1.0 / 3);

        // The hours of the shift, each heard with its boards done: six in all.
        const QStringList hours = barNames("yieldHourBar");
        QVERIFY2(hours.size() >= 3 && hours.size() <= 5, qPrintable(hours.join(" | ")));
        int doneInHours = 0;
        const QRegularExpression hourName("^\\d\\d:00: (\\d+) boards? done$");
        for (const QString &name : hours) {
            const QRegularExpressionMatch match = hourName.match(name);
            QVERIFY2(match.hasMatch(), qPrintable(name));
            doneInHours += match.captured(1).toInt();
        }
        QCOMPARE(doneInHours, 6);

        // A board done on the line: a first pass, done, in the last hour.
        ProductionLineModel *line = qobject_cast<ProductionLineModel *>(scene().object("productionLineModel"));
        QVERIFY(line);
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(figures->yieldText(), QString("First-pass yield 55.6%  (5 of 9)"), countTimeoutMs);
        QCOMPARE(figures->doneLastHour(), 3);
        QCOMPARE(figures->passesText(), QString("12 passes: 7 done, 4 failed, 1 stopped"));
    }

    // A shared registry that cannot be reached: the panel says so and counts this station's
    // log in its place; the whole line may be asked for again.
    void registryAwayFallsBackToTheLog()
    {
        QVERIFY(writeAll(logPath(), shiftLog()));
        // Nothing listens on port 1 of this computer.
        m_prefs.values.insert(settingskeys::registryUrl, "postgresql://station@127.0.0.1:1/line");
        m_prefs.values.insert(settingskeys::registryTimeoutSeconds, "5");
        LineYieldModel *figures = openPanel();
        QVERIFY(figures);
        QTRY_VERIFY_WITH_TIMEOUT(figures->lineAvailable(), countTimeoutMs);
        QVERIFY(scene().shown("yieldWholeLineSwitch"));
        startShiftAt(QDateTime::currentDateTime().addSecs(-3 * 3600));
        QTRY_COMPARE_WITH_TIMEOUT(figures->yieldText(), QString("First-pass yield 50.0%  (4 of 8)"), countTimeoutMs);
        QCOMPARE(figures->yield()->source(), LineYield::Source::stationLog);
        const QString problem = scene().shown("yieldProblem")->property("text").toString();
        QVERIFY2(problem.startsWith("The shared registry cannot be reached (")
                         && problem.endsWith("): the figures are this station's log's"),
                 qPrintable(problem));
        QVERIFY(figures->sourceText().startsWith("This station's log, since "));
    }

    // With a shared registry the server counts: this station's passes, or with "Whole line"
    // every station's. The station log is not read (it is not there).
    void countsTheLineOnTheRegistry()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("line_yield"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const LoggedPass &logged : shift)
            QVERIFY2(registry.recordPass(shiftPass(logged, now), &error), qPrintable(error));
        for (const LoggedPass &logged : otherStation)
            QVERIFY2(registry.recordPass(shiftPass(logged, now, "bench-2"), &error), qPrintable(error));
        m_prefs.values.insert(settingskeys::registryUrl, uri);
        m_prefs.values.insert(settingskeys::stationName, "bench-1");
        LineYieldModel *figures = openPanel();
        QVERIFY(figures);
        startShiftAt(QDateTime::currentDateTime().addSecs(-3 * 3600));
        QTRY_COMPARE_WITH_TIMEOUT(figures->yieldText(), QString("First-pass yield 50.0%  (4 of 8)"), countTimeoutMs);
        QCOMPARE(figures->passesText(), QString("11 passes: 6 done, 4 failed, 1 stopped"));
        QVERIFY2(figures->sourceText().startsWith("Station bench-1's passes on the shared registry, since "),
                 qPrintable(figures->sourceText()));
        QCOMPARE(figures->problemText(), QString());

        QQuickItem *wholeLine = scene().shown("yieldWholeLineSwitch");
        QVERIFY(wholeLine);
        scene().click(wholeLine);
        QTRY_COMPARE_WITH_TIMEOUT(figures->yieldText(), QString("First-pass yield 50.0%  (5 of 10)"), countTimeoutMs);
        QCOMPARE(figures->passesText(), QString("13 passes: 7 done, 5 failed, 1 stopped"));
        QCOMPARE(figures->doneLastHour(), 3);
        QVERIFY(figures->sourceText().startsWith("Every station's passes on the shared registry, since "));
        QCOMPARE(barNames("yieldStageBar"),
                 QStringList({"flashing: 2 failures", "uploading: 2 failures", "identifying: 1 failure"}));
    }

    // Passes run from the view are on the shared registry, each with its operator, recipe,
    // station, port and adapter; a board whose id the registry holds for another MAC fails as
    // a conflict on its tile, is on record all the same, and leaves the device's row alone.
    void recordsTheLinesPassesOnTheRegistry()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("line_passes"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // The devices' row keeps the board's key ("id-MAC", in hex), not the MAC alone.
        const QString heldMac = QStringLiteral("24:0A:C4:00:99:99");
        const QString heldKey = QString::fromLatin1(("2003-" + heldMac.toLatin1()).toHex());
        const SharedRegistry::Row held{"2003", heldKey, "c0ffee", "2026-03-01T14:05:09Z", "bench-2", "{}", "{}"};
        QVERIFY2(registry.upsert(held, &error), qPrintable(error));

        std::vector<std::unique_ptr<DeviceSimulator>> others;
        for (const char *id : {"2002", "2003"}) {
            SimulatedDevice device;
            device.id = QString::fromLatin1(id);
            device.mac = "24:0A:C4:00:20:" + device.id.right(2);
            others.push_back(std::make_unique<DeviceSimulator>(device));
            QVERIFY(others.back()->start());
            const QString port = others.back()->portPath();
            *m_ports.names << port;
            m_ports.usbIds.insert(port, UsbId{0x10c4, 0xea60});
            m_ports.descriptions.insert(port, QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)"));
        }
        const QString conflictPort = others.back()->portPath();
        m_prefs.values.insert(settingskeys::registryUrl, uri);
        m_prefs.values.insert(settingskeys::stationName, "bench-1");
        ProductionLineModel *line = openLine();
        QVERIFY(line);
        QCOMPARE(line->operatorName(), QString("Ana"));
        const QString recipe = line->recipe();
        QCOMPARE(recipe.size(), 12);

        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, passTimeoutMs);
        const int conflictRow = line->rowOf(conflictPort);
        QTRY_COMPARE_WITH_TIMEOUT(line->failed(), 1, passTimeoutMs);
        QVERIFY(conflictRow >= 0);
        QCOMPARE(line->valueAt(conflictRow, "conflict").toBool(), true);
        QCOMPARE(line->valueAt(conflictRow, "headline").toString(), lineworktext::conflictHeadline);
        const QString conflict = "conflict: device id 2003 is held by the board with MAC " + heldMac;

        struct Expected {
            QString id, mac, port, result, stage, reason;
            QStringList stages;
        };
        const std::vector<Expected> expected{
                {"2001", "24:0A:C4:00:20:01", m_board->portPath(), "done", "done", "", {"identifying", "uploading"}},
                {"2002", "24:0A:C4:00:20:02", others.front()->portPath(), "done", "done", "", {"identifying", "uploading"}},
                {"2003", "24:0A:C4:00:20:03", conflictPort, "failed", "identifying", conflict, {"identifying"}},
        };
        for (const Expected &board : expected) {
            std::vector<PassRecord> passes;
            // The link sends each pass once it has ended.
            QTRY_VERIFY_WITH_TIMEOUT((passes = registry.passesOf(board.id, &error).value_or(std::vector<PassRecord>{})).size() == 1,
                                     countTimeoutMs);
            const PassRecord &pass = passes.front();
            QCOMPARE(QString::fromStdString(pass.operatorName), QString("Ana"));
            QCOMPARE(QString::fromStdString(pass.recipe), recipe);
            QCOMPARE(QString::fromStdString(pass.station), QString("bench-1"));
            QCOMPARE(QString::fromStdString(pass.port), board.port);
            QCOMPARE(QString::fromStdString(pass.adapter), QString("10c4:ea60"));
            QCOMPARE(QString::fromStdString(pass.deviceId), board.id);
            QCOMPARE(QString::fromStdString(pass.mac), board.mac);
            QCOMPARE(QString::fromStdString(pass.result), board.result);
            QCOMPARE(QString::fromStdString(pass.stage), board.stage);
            QCOMPARE(QString::fromStdString(pass.reason), board.reason);
            const QJsonObject durations = QJsonDocument::fromJson(QByteArray::fromStdString(pass.durations)).object();
            for (const QString &stage : board.stages)
                QVERIFY2(durations.value(stage).toInt(-1) >= 0, pass.durations.c_str());
        }
        const std::optional<SharedRegistry::Row> row = registry.find("2003", &error);
        QVERIFY2(row, qPrintable(error));
        QCOMPARE(row->mac, held.mac);
        QCOMPARE(row->station, held.station);
    }
};

QTEST_MAIN(TestLineYield)
#include "test_lineyield.moc"
