// The work a production line runs and who runs it, in the real scene: a recipe saved and
// loaded through the file dialogs, refused once its flasher changed, locked while a pass
// runs; the operator asked for once per run, remembered by the station, carried by each pass.
#include "addpin.h"
#include "bytelayout.h"
#include "devicesimulator.h"
#include "digest.h"
#include "fakefiledialogs.h"
#include "linebench.h"
#include "lineworktexts.h"
#include "mainscene.h"
#include "passrecord.h"
#include "preferencekeys.h"
#include "productionlinemodel.h"
#include "stationbatch.h"

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// A pass without flashing: three key requests at most, then the upload.
constexpr int passTimeoutMs = 15000;
// Two looks of the view's port watch, 2 s apart.
constexpr int plugInTimeoutMs = 7000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString spoken(QQuickItem *item, QAccessible::Text text = QAccessible::Name)
{
    return LineBench::spoken(item, text);
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromStdString(generateHash(bytes.toStdString()));
}

} // namespace

class TestLineWork : public QObject
{
    Q_OBJECT

    LineBench m_bench;
    FakeFileDialogs m_dialogs;
    std::vector<std::unique_ptr<DeviceSimulator>> m_boards;
    std::unique_ptr<MainScene> m_scene;
    std::unique_ptr<QSignalSpy> m_notices;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }

    static QString here(const QString &name) { return QDir::current().filePath(name); }

    // The boards plugged in, the program started with one relay, offline.
    bool startScene(const QList<DeviceSimulator *> &boards = {})
    {
        for (const DeviceSimulator *board : boards)
            m_bench.plugIn(board->portPath());
        m_scene = std::make_unique<MainScene>(PlatformServices{.serial = &m_bench.ports,
                                                               .preferences = &m_bench.prefs,
                                                               .fileDialogs = &m_dialogs,
                                                               .processes = &m_bench.processes});
        if (!scene().ready())
            return false;
        m_notices = std::make_unique<QSignalSpy>(&state(), &ConfigState::notice);
        state().setOnlinemode(false);
        // The station's saved work may hold the list already (a program started before).
        if (state().data().empty()) {
            state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
            state().setItemName(0, QStringLiteral("Kitchen"));
        }
        return state().data().size() == 1
               && (boards.isEmpty() || QTest::qWaitFor([&] { return state().availablePorts().size() == boards.size(); }));
    }

    DeviceSimulator *addBoard(const QString &id, const QString &mac, bool silent = false)
    {
        SimulatedDevice device;
        device.id = id;
        device.mac = mac;
        device.silent = silent;
        auto simulator = std::make_unique<DeviceSimulator>(device);
        if (!simulator->start())
            return nullptr;
        m_boards.push_back(std::move(simulator));
        return m_boards.back().get();
    }

    QString lastNotice() const
    {
        return m_notices->isEmpty() ? QString() : m_notices->constLast().constFirst().toString();
    }

    QString shownText(const QString &name) { return scene().shown(name) ? scene().shown(name)->property("text").toString() : QString(); }

    QObject *prompt() { return scene().object("lineOperatorPrompt"); }
    bool promptShown() { return prompt() && prompt()->property("visible").toBool(); }

    // Types `name` in the operator prompt that is up and presses its OK.
    bool answerPrompt(const QString &name)
    {
        QQuickItem *field = scene().shown("lineOperatorField");
        if (!field || !MainScene::waitOpened(prompt()))
            return false;
        field->setProperty("text", name);
        scene().click(scene().shown("lineOperatorOkButton"));
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bench.enter());
    }

    void init()
    {
        m_bench.reset();
        m_dialogs = FakeFileDialogs{};
    }

    void cleanup()
    {
        m_notices.reset();
        m_scene.reset();
        m_boards.clear();
        for (const QString &name : QDir::current().entryList(QDir::Files))
            QFile::remove(here(name));
        QDir(here("args")).removeRecursively();
    }

    // Saved, the work is a recipe file as recipe save writes it, named with its fingerprint in
    // the view; loaded over other work, the same list, details and flash settings come back.
    void recipeSavedAndLoadedRoundTrips()
    {
        QVERIFY(LineBench::placeStandIn());
        QVERIFY(startScene());
        state().setNameText("Hall lights");
        state().setCompanyText("RIR Ivara");
        state().setIcon("7");
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        line->setFlash(true);
        line->setErase(true);
        line->setBaudRate("921600");
        const ItemList items = state().data();
        const QString fingerprint = line->recipe();
        QCOMPARE(fingerprint.size(), 12);
        QCOMPARE(shownText("lineRecipe"), "Recipe " + fingerprint);

        m_dialogs.answers << here("line.json");
        scene().click(scene().shown("lineSaveRecipeButton"));
        QCOMPARE(m_dialogs.asked, QStringList{"save:recipe.json"});
        const QByteArray saved = readAll(here("line.json"));
        QVERIFY(saved.endsWith("}\n"));
        const QByteArray canonical = saved.chopped(1);
        QCOMPARE(sha256Of(canonical).left(12), fingerprint);
        const QByteArray flasherSha = sha256Of(readAll(here("ved.oza"))).toLatin1();
        QVERIFY(canonical.endsWith(R"("name":"Hall lights","company":"RIR Ivara","icon":"7","online":false,"flash":true,)"
                                   R"("flasherSha256":")" + flasherSha + R"(","baudRate":"921600","erase":true})"));
        QCOMPARE(lastNotice(), "Recipe " + fingerprint + " saved in " + here("line.json"));
        QCOMPARE(shownText("lineRecipe"), "Recipe " + fingerprint + " (line.json)");

        // Other work: another recipe, no longer the file's.
        state().clean();
        state().setNameText("Other");
        line->setFlash(false);
        line->setOnline(true);
        QTRY_VERIFY(line->recipe() != fingerprint);
        QCOMPARE(shownText("lineRecipe"), "Recipe " + line->recipe());

        m_dialogs.answers << here("line.json");
        scene().click(scene().shown("lineLoadRecipeButton"));
        QCOMPARE(m_dialogs.asked.last(), "open:.json");
        QVERIFY(state().data() == items);
        QCOMPARE(state().name(), "Hall lights");
        QCOMPARE(state().nameEditor(), "Hall lights");
        QCOMPARE(state().companyname(), "RIR Ivara");
        QCOMPARE(state().icon(), "7");
        QVERIFY(line->flash());
        QVERIFY(line->erase());
        QCOMPARE(line->baudRate(), "921600");
        QVERIFY(!line->online());
        QCOMPARE(line->recipe(), fingerprint);
        QCOMPARE(shownText("lineRecipe"), "Recipe " + fingerprint + " (line.json)");
        // The controls show the recipe's choices.
        QVERIFY(scene().shown("lineFlashBox")->property("checked").toBool());
        QCOMPARE(scene().shown("lineBaudBox")->property("currentText").toString(), "921600");
        QVERIFY(!scene().shown("lineOnlineSwitch")->property("checked").toBool());
    }

    // A recipe saved with another flasher, or with flashing while none is found, changes
    // nothing, and the operator is told why in the command line's words; a file that is no
    // recipe is refused whole.
    void lockedRecipeIsRefused()
    {
        QVERIFY(LineBench::placeStandIn());
        QVERIFY(startScene());
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        line->setFlash(true);
        m_dialogs.answers << here("line.json");
        line->saveRecipe();
        const QString savedSha = sha256Of(readAll(here("ved.oza")));
        QVERIFY(LineBench::placeStandIn("# changed\n"));
        const QString nowSha = sha256Of(readAll(here("ved.oza")));
        state().clean();
        line->setFlash(false);

        m_dialogs.answers << here("line.json");
        line->loadRecipe();
        QCOMPARE(lastNotice(), "Recipe not loaded: " + here("line.json")
                                   + ": the flasher file has changed since the recipe was saved (SHA-256 " + nowSha
                                   + ", the recipe's " + savedSha
                                   + "); the recipe is locked: save a new one with Save recipe\u2026");
        QVERIFY(state().data().empty());
        QVERIFY(!line->flash());

        QFile::remove(here("ved.oza"));
        m_dialogs.answers << here("line.json");
        line->loadRecipe();
        QCOMPARE(lastNotice(), "Recipe not loaded: " + here("line.json")
                                   + ": the recipe flashes, but the firmware flasher \"ved.oza\" is not found");
        QVERIFY(state().data().empty());

        QFile notRecipe(here("other.json"));
        QVERIFY(notRecipe.open(QIODevice::WriteOnly) && notRecipe.write(R"({"items":[]})") > 0);
        notRecipe.close();
        m_dialogs.answers << here("other.json");
        line->loadRecipe();
        QVERIFY2(lastNotice().startsWith("Recipe not loaded: " + here("other.json") + ": "), qPrintable(lastNotice()));
        QVERIFY(state().data().empty());
    }

    // While a pass runs the recipe cannot change: Load is off and asks nothing.
    void loadIsOffWhileAPassRuns()
    {
        DeviceSimulator *silent = addBoard("1937840", "24:0A:C4:1D:7E:50", true);
        QVERIFY(silent);
        QVERIFY(startScene({silent}));
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        QCOMPARE(line->nameOperator("Ana"), QString());
        QVERIFY(scene().shown("lineLoadRecipeButton")->isEnabled());
        line->startAll();
        QTRY_VERIFY(line->running());
        QVERIFY(!scene().shown("lineLoadRecipeButton")->isEnabled());
        QVERIFY(!scene().shown("lineChangeOperatorButton")->isEnabled());
        m_dialogs.answers << here("line.json");
        line->loadRecipe();
        QVERIFY(m_dialogs.asked.isEmpty());
        line->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!line->running(), passTimeoutMs);
        QVERIFY(scene().shown("lineLoadRecipeButton")->isEnabled());
    }

    // The first start of a run asks who runs it: Cancel starts nothing, an empty name is
    // refused, a name starts the boards and goes with each pass; later starts of the run do
    // not ask. The station remembers the name for the next program, whose prompt offers it.
    void operatorIsAskedOncePerRun()
    {
        DeviceSimulator *board = addBoard("1937840", "24:0A:C4:1D:7E:50");
        QVERIFY(board);
        QVERIFY(startScene({board}));
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        QCOMPARE(shownText("lineOperator"), lineworktext::operatorNotYet);

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY(promptShown());
        QVERIFY(MainScene::waitOpened(prompt()));
        QCOMPARE(scene().shown("lineOperatorField")->property("text").toString(), QString());
        scene().click(scene().shown("lineOperatorCancelButton"));
        QTRY_VERIFY(!promptShown());
        QVERIFY(!line->running());
        QVERIFY(board->received().isEmpty());

        scene().click(scene().shown("lineStartAllButton"));
        QTRY_VERIFY(promptShown());
        QVERIFY(answerPrompt("  "));
        QCOMPARE(shownText("lineOperatorRefusal"), lineworktext::operatorEmpty);
        QVERIFY(promptShown());
        QVERIFY(!line->running());
        QVERIFY(answerPrompt(" Ana "));
        QTRY_VERIFY(!promptShown());
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QCOMPARE(shownText("lineOperator"), "Operator: Ana");
        QCOMPARE(line->batch()->work().operatorName, "Ana");
        QCOMPARE(line->batch()->work().recipe, line->recipe());
        QCOMPARE(m_bench.prefs.values.value(preferencekeys::lineOperator), "Ana");

        // Another start of the same run asks nothing.
        QTRY_VERIFY(!line->running());
        line->rerun(line->rowOf(board->portPath()));
        QTRY_COMPARE_WITH_TIMEOUT(line->reruns(), 1, passTimeoutMs);
        QVERIFY(!promptShown());

        // Between runs another operator takes over; the name must be one.
        scene().click(scene().shown("lineChangeOperatorButton"));
        QTRY_VERIFY(promptShown());
        QCOMPARE(scene().shown("lineOperatorField")->property("text").toString(), "Ana");
        QCOMPARE(line->nameOperator("Bo\x1b[31m"), lineworktext::operatorControlCharacter);
        QVERIFY(answerPrompt("Bo"));
        QTRY_VERIFY(!promptShown());
        QCOMPARE(shownText("lineOperator"), "Operator: Bo");

        // Closed, the view ends the run: opened again, its first start asks again.
        QObject *view = scene().object("productionLineView");
        scene().click(scene().shown("lineCloseButton"));
        QVERIFY(MainScene::waitClosed(view));
        QCOMPARE(line->operatorName(), QString());
        QMetaObject::invokeMethod(view, "open");
        QVERIFY(MainScene::waitOpened(view));
        QCOMPARE(shownText("lineOperator"), lineworktext::operatorNotYet);
        line->rerun(line->rowOf(board->portPath()));
        QTRY_VERIFY(promptShown());
        QCOMPARE(scene().shown("lineOperatorField")->property("text").toString(), "Bo");
        scene().click(scene().shown("lineOperatorCancelButton"));
        QTRY_VERIFY(!promptShown());
        QCOMPARE(line->reruns(), 1);

        // The next program on this station offers the last name, and asks again.
        m_notices.reset();
        m_scene.reset();
        m_bench.ports.names = QStringList{};
        QVERIFY(startScene({}));
        line = scene().openProductionLine();
        QVERIFY(line);
        QCOMPARE(line->lastOperator(), "Bo");
        QCOMPARE(line->operatorName(), QString());
    }

    // With boards starting as they are plugged in, the first board plugged in waits for the
    // operator's name; the boards after it start by themselves.
    void firstBoardPluggedInAsksForTheOperator()
    {
        DeviceSimulator *first = addBoard("1937840", "24:0A:C4:1D:7E:50");
        DeviceSimulator *second = addBoard("1937841", "24:0A:C4:1D:7E:51");
        QVERIFY(first && second);
        QVERIFY(startScene());
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line);
        line->setStartAsPluggedIn(true);
        m_bench.plugIn(first->portPath());
        QTRY_VERIFY_WITH_TIMEOUT(promptShown(), plugInTimeoutMs);
        QVERIFY(first->received().isEmpty());
        QVERIFY(answerPrompt("Ana"));
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        m_bench.plugIn(second->portPath());
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 2, plugInTimeoutMs + passTimeoutMs);
        QVERIFY(!promptShown());
        QCOMPARE(line->batch()->work().operatorName, "Ana");
    }

    // A board the station ran before is rework: its tile says so under its stage, a screen
    // reader hears it, the counters count it. The same id on a board of another MAC is a
    // conflict: the pass fails, its tile is red and its headline says so.
    void boardsMetBeforeAreReworkOrConflict()
    {
        DeviceSimulator *board = addBoard("1937840", "24:0A:C4:1D:7E:50");
        QVERIFY(board);
        QVERIFY(startScene({board}));
        ProductionLineModel *line = scene().openProductionLine();
        QVERIFY(line && line->nameOperator("Ana").isEmpty());
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        QCOMPARE(line->valueAt(0, "rework").toString(), QString());
        QCOMPARE(line->reworks(), 0);

        // The next program of the station meets it again.
        m_scene.reset();
        QVERIFY(startScene({}));
        line = scene().openProductionLine();
        QVERIFY(line && line->nameOperator("Bo").isEmpty());
        QTRY_COMPARE(line->count(), 1);
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->done(), 1, passTimeoutMs);
        const BoardPass *pass = line->batch()->pass(board->portPath());
        QVERIFY(pass && pass->rework() && !pass->conflict());
        const QString rework = line->valueAt(0, "rework").toString();
        QCOMPARE(rework, QString::fromStdString(reworkText(pass->earlier())));
        QVERIFY2(rework.startsWith("rework: pass 2, last done ") && rework.endsWith(" by Ana"), qPrintable(rework));
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = scene().shown("lineTile_" + board->portPath())));
        QTRY_COMPARE(MainScene::itemIn(tile, "tileRework")->property("text").toString(), rework);
        QCOMPARE(spoken(tile, QAccessible::Description), rework + "\nDevice id: 1937840\nMAC: 24:0A:C4:1D:7E:50");
        QCOMPARE(line->reworks(), 1);
        QVERIFY2(spoken(scene().shown("lineCounters")).startsWith("1 done, 0 failed, 0 stopped, 0 re-runs, 1 rework; "),
                 qPrintable(spoken(scene().shown("lineCounters"))));

        // Another board under the same id.
        m_scene.reset();
        m_bench.ports.names = QStringList{};
        DeviceSimulator *other = addBoard("1937840", "24:0A:C4:99:00:11");
        QVERIFY(other);
        QVERIFY(startScene({other}));
        line = scene().openProductionLine();
        QVERIFY(line && line->nameOperator("Bo").isEmpty());
        line->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(line->failed(), 1, passTimeoutMs);
        QVERIFY(line->valueAt(0, "conflict").toBool());
        QCOMPARE(line->valueAt(0, "headline").toString(), lineworktext::conflictHeadline);
        QTRY_VERIFY((tile = scene().shown("lineTile_" + other->portPath())));
        QQuickItem *headline = MainScene::itemIn(tile, "tileStage");
        QCOMPARE(headline->property("text").toString(), lineworktext::conflictHeadline);
        QCOMPARE(headline->property("color").value<QColor>(), QColor::fromRgba(0xFFFF5252));
        QCOMPARE(spoken(tile), other->portPath() + ", " + LineBench::cp2102Name + ": " + lineworktext::conflictHeadline);
        const QList<QByteArray> &heard = other->received();
        QVERIFY(std::none_of(heard.begin(), heard.end(),
                             [](const QByteArray &message) { return message.startsWith(R"({"type":"debug")"); }));
    }
};

QTEST_MAIN(TestLineWork)
#include "test_linework.moc"
