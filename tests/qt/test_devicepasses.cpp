// A unit's story in the device history, in the real scene: a data.json station's row opens
// the device's passes from the station log (lines of older programs' seven fields among
// today's), newest first, each with its time in the computer's zone, station, operator, port,
// adapter, result, stage, reason and the time of each stage.
#include "appsettings.h"
#include "devicehistorymodel.h"
#include "devicepassesmodel.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "historyview.h"
#include "mainscene.h"
#include "postgresregistry.h"
#include "qtserialport.h"
#include "stationlogline.h"
#include "testfiles.h"
#include "testpaths.h"
#include "testregistrycluster.h"

#include <QDateTime>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Pulls the statically linked QML module into this executable; with nothing referring to the
// plugin, the linker could drop it and the scene's import of the module would fail.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// Takes the fields the cases vary and fixes the rest, so expected texts such as "Station bench-1",
// "Operator Ana" and "Adapter 1a86:7523" come from here. `durations` is the text of a JSON object
// from stage to milliseconds; "{}" stands for no measured stage.
StationLogEntry logged(const std::string &time, const std::string &id, const std::string &result,
                       const std::string &stage, const std::string &reason, const std::string &durations)
{
    StationLogEntry entry;
    entry.time = time;
    entry.port = "/dev/ttyUSB1";
    entry.deviceid = id;
    entry.macaddress = "24:0A:C4:AB:77:02";
    entry.stage = stage;
    entry.result = result;
    entry.reason = reason;
    entry.station = "bench-1";
    entry.operatorName = "Ana";
    entry.adapter = "1a86:7523";
    entry.recipe = "3f9a0c12de45";
    entry.durations = durations;
    return entry;
}

// The values are matched by position, so their order here must follow the order of PassRecord's
// members.
PassRecord passRecordOf(const StationLogEntry &entry)
{
    return {entry.time, entry.station, entry.operatorName, entry.port, entry.adapter, entry.deviceid, entry.macaddress,
            entry.recipe, entry.result, entry.stage, entry.reason, entry.durations};
}

// A log an older program began (its header and a line of seven fields) and this one went on.
QByteArray stationLog()
{
    // The header names seven columns and stays as it is when longer lines follow, so the reader
    // cannot take the number of fields from it. This line is the oldest pass of 2204511; its last
    // field, the reason, is empty.
    std::string text = "time,port,deviceid,macaddress,stage,result,reason\r\n"
                       "2026-02-28T10:00:00Z,/dev/ttyUSB3,2204511,24:0A:C4:AB:77:02,done,done,\r\n";
    text += stationLogLine(logged("2026-03-01T13:50:00Z", "2204511", "failed", "flashing",
                                  "The firmware flasher ended with an error", R"({"flashing":4100})"));
    // A pass of another device between two of 2204511: the status "3 passes" comes out right only
    // if the lines are picked by device id.
    text += stationLogLine(logged("2026-03-01T14:00:00Z", "1937840", "done", "done", "", "{}"));
    // The stages add up to 41230 + 2100 + 300 + 900 = 44530 ms, which the view rounds to "44.5 s
    // in all".
    text += stationLogLine(logged("2026-03-01T14:05:09Z", "2204511", "done", "done", "rework: pass 3, last done 2026-02-28",
                                  R"({"flashing":41230,"restarting":2100,"identifying":300,"uploading":900})"));
    return QByteArray::fromStdString(text);
}

// The computer's time of a UTC text, as the passes show it.
QString local(const QString &utc)
{
    // The trailing Z makes the parsed time UTC, and the conversion uses the zone of the computer
    // running the test, so the expected text holds anywhere: 14:05:09Z becomes 15:05:09 at one
    // hour ahead of UTC.
    return QDateTime::fromString(utc, Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
}

} // namespace

class TestDevicePasses : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    // The scene gets the addresses of this object and its neighbours in init(), so they are
    // declared before m_scene: members are destroyed in reverse order, and the services outlive
    // the scene.
    FakeFileDialogs m_dialogs;
    QtSerialPortProvider m_ports;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<MainScene> m_scene;
    QString m_startDir;

    MainScene &scene() { return *m_scene; }

    // Taps the history's row of `id`; the passes once read, or null.
    DevicePassesModel *openPassesOf(DeviceHistoryModel &history, const QString &id)
    {
        // The position in the list of ids is also the number in the row's object name; an id that
        // is not listed gives -1 and ends in null.
        const int row = historyview::ids(history).indexOf(id);
        QQuickItem *rowItem = nullptr;
        // The assignment inside the condition is meant: it keeps the item found and ends the wait
        // as soon as there is one.
        if (row < 0 || !QTest::qWaitFor([&] { return (rowItem = scene().shown(QStringLiteral("historyRow_%1").arg(row))); }))
            return nullptr;
        scene().click(rowItem);
        QObject *view = scene().object("devicePassesView");
        if (!view || !MainScene::waitOpened(view))
            return nullptr;
        DevicePassesModel *passes = history.passes();
        // The view can be open before its passes are read, so the model is handed out only once
        // loading is over; until then a count of 0 would prove nothing.
        return QTest::qWaitFor([passes] { return !passes->loading(); }) ? passes : nullptr;
    }

    // The texts of the shown pass's `cells`.
    QStringList passTexts(int row, const QStringList &cells)
    {
        QQuickItem *rowItem = nullptr;
        // A row that does not appear in time gives an empty list, which then fails the caller's
        // comparison.
        if (!QTest::qWaitFor([&] { return (rowItem = scene().shown(QStringLiteral("passesRow_%1").arg(row))); }))
            return {};
        QStringList texts;
        for (const QString &cell : cells) {
            QQuickItem *item = MainScene::itemIn(rowItem, cell);
            texts << (item ? item->property("text").toString() : QStringLiteral("<none>"));
        }
        return texts;
    }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        // The scene is given no path to either file, so the working directory must be the
        // temporary folder, with both files written, before the scene is built.
        QVERIFY(QDir::setCurrent(m_work->path()));
        QVERIFY(writeAll(m_work->filePath("data.json"), readAll(testpaths::dataFile("history/data.json"))));
        QVERIFY(writeAll(m_work->filePath("station-log.csv"), stationLog()));
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }
    void cleanup()
    {
        // The scene goes first, while its folder is still there. The working directory then leaves
        // the folder before it is deleted, since some systems refuse to remove a current
        // directory.
        m_scene.reset();
        QDir::setCurrent(m_startDir);
        m_work.reset();
    }

    // Newest first, the older program's line last with what it knew; the story is read
    // from the log and said so.
    void aRowOpensItsPassesNewestFirst()
    {
        DeviceHistoryModel *history = historyview::open(scene());
        QVERIFY(history);
        DevicePassesModel *passes = openPassesOf(*history, "2204511");
        QVERIFY(passes);
        QCOMPARE(scene().object("devicePassesView")->property("title").toString(), QString("Passes of 2204511"));
        QCOMPARE(scene().shown("passesStatus")->property("text").toString(),
                 QString("3 passes, newest first, from this station's log"));
        const QStringList cells{"passTime", "passResult", "passStation", "passOperator", "passPort", "passAdapter",
                                "passReason", "passDurations"};
        QCOMPARE(passTexts(0, cells),
                 QStringList({local("2026-03-01T14:05:09Z"), "done", "Station bench-1", "Operator Ana",
                              "Port /dev/ttyUSB1", "Adapter 1a86:7523", "rework: pass 3, last done 2026-02-28",
                              "flashing 41.2 s, restarting 2.1 s, identifying 0.3 s, uploading 0.9 s; 44.5 s in all"}));
        // The failed pass is the middle one by time; its single stage of 4100 ms gives the same
        // 4.1 s for the stage and for the total.
        QCOMPARE(passTexts(1, {"passTime", "passResult", "passStage", "passReason", "passDurations"}),
                 QStringList({local("2026-03-01T13:50:00Z"), "failed", "at flashing",
                              "The firmware flasher ended with an error", "flashing 4.1 s; 4.1 s in all"}));
        QCOMPARE(passTexts(2, {"passTime", "passResult", "passPort"}),
                 QStringList({local("2026-02-28T10:00:00Z"), "done", "Port /dev/ttyUSB3"}));
        // What the older program did not know is not shown.
        QVERIFY(!scene().shown("passesRow_2")->findChild<QQuickItem *>("passOperator")->isVisible());
        // The model gives an empty text for a field the old line lacks, besides the view hiding
        // its cell.
        QCOMPARE(passes->textAt(2, "station"), QString());
    }

    // A device no pass of this station's log names.
    void aDeviceWithoutPassesSaysSo()
    {
        DeviceHistoryModel *history = historyview::open(scene());
        QVERIFY(history);
        // This id has to be among the devices of the history's data.json, or there would be no row
        // to tap; the log written in init() names only 2204511 and 1937840.
        DevicePassesModel *passes = openPassesOf(*history, "3100002");
        QVERIFY(passes);
        QCOMPARE(passes->count(), 0);
        QCOMPARE(scene().shown("passesStatus")->property("text").toString(),
                 QString("No passes of 3100002 on record, from this station's log"));
    }

    // With a shared registry, the server's passes of the device, of every station, newest
    // first; this station's log is not read.
    void aSharedRowOpensItsPassesFromTheServer()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("device_passes"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // The key is the hex form of id, hyphen and MAC address, so it begins with 343731312d for
        // "4711-".
        const QString key = QString::fromLatin1(QByteArray("4711-24:0A:C4:00:47:11").toHex());
        // The history lists devices, not passes, so the device itself must be in the registry for
        // its row to appear.
        QVERIFY2(registry.upsert({"4711", key, "c0ffee", "2026-03-01T14:05:09Z", "bench-2", "{}", "{}"}, &error),
                 qPrintable(error));
        // Both passes are dated back from one moment: the failed one by two hours, the finished
        // one by ten minutes. The failed one is recorded first, so newest first is not simply the
        // order of recording.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        PassRecord failed = passRecordOf(logged(now.addSecs(-7200).toString(Qt::ISODate).toStdString(), "4711", "failed",
                                                "uploading", "The board did not confirm the configuration", "{}"));
        PassRecord done = passRecordOf(logged(now.addSecs(-600).toString(Qt::ISODate).toStdString(), "4711", "done",
                                              "done", "rework: pass 2, never done", R"({"uploading":900})"));
        // logged() fills in bench-1 and Ana; changing both here makes the two passes come from
        // different stations, which the comparisons below tell apart.
        done.station = "bench-2";
        done.operatorName = "Marko";
        QVERIFY2(registry.recordPass(failed, &error), qPrintable(error));
        QVERIFY2(registry.recordPass(done, &error), qPrintable(error));
        // The scene already exists, so the address must be in the preferences before the history
        // is opened, which is when it has to take effect.
        m_prefs.values.insert(settingskeys::registryUrl, uri);

        DeviceHistoryModel *history = historyview::open(scene(), 20000);
        QVERIFY(history);
        // The data.json copied in init() is still in the working directory; none of its devices
        // may appear beside the server's.
        QCOMPARE(historyview::ids(*history), QStringList({"4711"}));
        DevicePassesModel *passes = openPassesOf(*history, "4711");
        QVERIFY(passes);
        // Without the ending "from this station's log", the status shows that the passes did not
        // come from the file.
        QCOMPARE(scene().shown("passesStatus")->property("text").toString(), QString("2 passes, newest first"));
        QCOMPARE(passTexts(0, {"passResult", "passStation", "passOperator", "passReason", "passDurations"}),
                 QStringList({"done", "Station bench-2", "Operator Marko", "rework: pass 2, never done",
                              "uploading 0.9 s; 0.9 s in all"}));
        QCOMPARE(passTexts(1, {"passResult", "passStage", "passStation", "passOperator"}),
                 QStringList({"failed", "at uploading", "Station bench-1", "Operator Ana"}));
        // The server's time, within the few seconds the records took.
        const QDateTime shown = QDateTime::fromString(passes->textAt(0, "time"), "yyyy-MM-dd HH:mm:ss");
        // The shown text carries no zone and is parsed as local time, so the expected moment is
        // turned into local time as well.
        QVERIFY2(qAbs(shown.secsTo(now.toLocalTime().addSecs(-600))) < 30, qPrintable(passes->textAt(0, "time")));
    }
};

QTEST_MAIN(TestDevicePasses)
#include "test_devicepasses.moc"
