// The parts that keep the work (the undo history, the saved work, the work files) on their
// own, given a plain work of the test's through their hooks: no ConfigState behind them, as
// the production line and the command-line program use them.
#include "addpin.h"
#include "bytelayout.h"
#include "fakecredentialstore.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "credentialstore.h"
#include "preferencekeys.h"
#include "saveddata.h"
#include "savedwork.h"
#include "undohistory.h"
#include "widgetfile.h"
#include "workfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A work as small as the parts need: a list and a name.
struct PlainWork {
    ItemList data;
    QString name;
};

UndoHooks undoHooksFor(PlainWork &work, bool &refused)
{
    return {[&work] {
                UndoPoint point;
                point.data = work.data;
                point.name = work.name;
                return point;
            },
            [&refused] { return refused; },
            [&work](UndoPoint point) {
                work.data = std::move(point.data);
                work.name = point.name;
            }};
}

WorkFilesHooks fileHooksFor(PlainWork &work, UndoHistory &undo)
{
    WorkFilesHooks hooks;
    hooks.work = [&work] {
        FileWork files;
        files.data = work.data;
        files.name = work.name;
        files.ctype = QStringLiteral("ESP32");
        return files;
    };
    hooks.refused = [] { return false; };
    hooks.replaceItems = [&work, &undo](ItemList items) {
        undo.end();
        work.data = std::move(items);
    };
    hooks.describeWidget = [] { return false; };
    hooks.takeWidget = [](const WidgetFile &) {};
    hooks.takeBackup = [](const SavedValues &) { return false; };
    return hooks;
}

SavedRecord hallRecord()
{
    SavedRecord record;
    record.data = {createItem(kind::relay, "ESP8266")};
    record.name = "Hall";
    record.companyname = "ACME";
    record.icon = "9";
    return record;
}

} // namespace

class TestWorkParts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // One action at a time can be taken back, under a new number each; the notice comes
    // before the number it offers; a refusal keeps the action for later.
    void undoHistoryTakesBackTheLastActionOnly()
    {
        PlainWork work{{createItem(kind::relay, "ESP32")}, QStringLiteral("Hall")};
        bool refused = false;
        UndoHistory history(undoHooksFor(work, refused));
        QStringList order;
        connect(&history, &UndoHistory::undoChanged, this, [&] { order << "changed"; });
        connect(&history, &UndoHistory::notice, this, [&](const QString &text) { order << "notice:" + text; });
        connect(&history, &UndoHistory::undoOffered, this, [&](int id) { order << "offered:" + QString::number(id); });
        QSignalSpy undone(&history, &UndoHistory::undone);

        history.offer(history.point(), QStringLiteral("Cleaned"));
        work.data.clear();
        QCOMPARE(order, QStringList({"changed", "notice:Cleaned", "offered:1"}));
        QCOMPARE(history.undoId(), 1);
        QCOMPARE(history.property("undoId").toInt(), 1);

        // A change ends it: Undo then does nothing.
        history.end();
        QCOMPARE(history.undoId(), 0);
        history.undo();
        QVERIFY(work.data.empty());
        QCOMPARE(undone.count(), 0);

        work.name = QStringLiteral("Porch");
        history.offer(history.point(), QStringLiteral("Removed"));
        QCOMPARE(history.undoId(), 2);
        work.name = QStringLiteral("changed meanwhile");
        refused = true;
        history.undo();
        QCOMPARE(history.undoId(), 2);
        QCOMPARE(work.name, QStringLiteral("changed meanwhile"));
        refused = false;
        history.undo();
        QCOMPARE(work.name, QStringLiteral("Porch"));
        QVERIFY(work.data.empty());
        QCOMPARE(history.undoId(), 0);
        QCOMPARE(undone.count(), 1);
    }

    // The record written is the work the hook gives; a store that cannot be written is said
    // once until a save gets through, and the part shows it meanwhile.
    void savedWorkStoresTheWorkItIsGiven()
    {
        FakePreferenceStore prefs;
        SavedRecord record = hallRecord();
        SavedWork saved(PlatformServices{.preferences = &prefs}, {[&record] { return record; }, {}});
        QSignalSpy notices(&saved, &SavedWork::notice);
        QSignalSpy failing(&saved, &SavedWork::saveFailingChanged);

        saved.save();
        QCOMPARE(prefs.values.value(preferencekeys::dataseved), QString::fromStdString(savedDataJson(record)));
        QCOMPARE(saved.storedRecord(), std::optional(QString::fromStdString(savedDataJson(record))));

        prefs.failWrites = true;
        record.name = "Porch";
        saved.save();
        saved.save();
        QCOMPARE(notices.count(), 1);
        QVERIFY(saved.saveFailing());
        QCOMPARE(failing.count(), 1);
        QVERIFY(prefs.values.value(preferencekeys::dataseved).contains("Hall"));

        prefs.failWrites = false;
        saved.save();
        QVERIFY(!saved.saveFailing());
        QCOMPARE(failing.count(), 2);
        QVERIFY(prefs.values.value(preferencekeys::dataseved).contains("Porch"));
    }

    // A stored record goes to the work through the hook; the host comes with it and the
    // credentials from the credential store.
    void savedWorkRestoresIntoTheWorkItIsGiven()
    {
        FakePreferenceStore prefs;
        const SavedRecord record = hallRecord();
        prefs.values.insert(preferencekeys::dataseved, QString::fromStdString(savedDataJson(record)));
        prefs.values.insert(preferencekeys::server, "devices.example.test");
        FakeCredentialStore credentials;
        credentials.values.insert(credentialkeys::serverKey, "K1");
        credentials.values.insert(credentialkeys::password, "P1");

        std::optional<SavedValues> restored;
        SavedWork saved(PlatformServices{.preferences = &prefs, .credentials = &credentials}, {{}, [&](const SavedValues &v) { restored = v; }});
        QSignalSpy loaded(&saved, &SavedWork::loaded);
        QSignalSpy credentialsChanged(&saved, &SavedWork::credentialsChanged);
        saved.load();
        QVERIFY(restored);
        QCOMPARE(restored->name, std::optional<std::string>("Hall"));
        QCOMPARE(restored->data->size(), std::size_t(1));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
        QCOMPARE(saved.server(), QString("devices.example.test"));

        saved.restoreCredentials();
        QCOMPARE(saved.serverKey(), QString("K1"));
        QCOMPARE(saved.password(), QString("P1"));
        QCOMPARE(saved.serverKeyMasked(), QString(2, QChar(0x2022)));
        QCOMPARE(credentialsChanged.count(), 1);
    }

    // A configuration file written from one work loads into another; over a list it offers
    // Undo, which brings that list back.
    void workFilesCarryAListBetweenTwoWorks()
    {
        PlainWork first{{createItem(kind::relay, "ESP32"), createItem(kind::fan, "ESP32")}, QStringLiteral("Hall")};
        PlainWork second{{createItem(kind::relay, "ESP32")}, QStringLiteral("Porch")};
        const ItemList secondBefore = second.data;
        bool refused = false;
        UndoHistory firstUndo(undoHooksFor(first, refused));
        UndoHistory secondUndo(undoHooksFor(second, refused));
        FakePreferenceStore prefs;
        SavedWork saved(PlatformServices{.preferences = &prefs}, {});
        FakeFileDialogs dialogs;
        PlatformServices services;
        services.fileDialogs = &dialogs;
        WorkFiles firstFiles(services, AppSettings::load(nullptr), fileHooksFor(first, firstUndo), &firstUndo, &saved);
        WorkFiles secondFiles(services, AppSettings::load(nullptr), fileHooksFor(second, secondUndo), &secondUndo, &saved);
        QSignalSpy written(&firstFiles, &WorkFiles::notice);
        QSignalSpy offered(&secondUndo, &UndoHistory::notice);

        const QString path = m_dir.filePath("hall.zoz");
        dialogs.answers << path;
        firstFiles.saveZozFile();
        QCOMPARE(dialogs.asked, QStringList({"save:device_ESP32.zoz"}));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toString(), QString("Saved hall.zoz"));

        dialogs.answers << path;
        secondFiles.loadZozFile();
        QCOMPARE(second.data, first.data);
        QCOMPARE(offered.count(), 1);
        QCOMPARE(offered.at(0).at(0).toString(), QString("Loaded hall.zoz in place of 1 item"));
        secondUndo.undo();
        QCOMPARE(second.data, secondBefore);
    }
};

QTEST_MAIN(TestWorkParts)
#include "test_workparts.moc"
