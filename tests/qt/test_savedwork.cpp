// The saved work across restarts: a second ConfigState on the same preference file is the
// program started again.
#include "addpin.h"
#include "bytelayout.h"
#include "configstate.h"
#include "fakepreferencestore.h"
#include "preferencekeys.h"
#include "settingspreferencestore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <functional>

namespace {

// Adds one relay item when passed to callback. It is built during static initialisation, before
// main runs, and relies on the catalogue having a relay row.
const QString relayRequest = QString::fromStdString(addRequestJson(*catalogueRow(kind::relay)));
using Action = std::function<void(ConfigState &)>;

// Only a raw pointer to the store goes into the services, so the caller has to keep the store
// alive as long as the state. The tests declare the store first, and reverse destruction then ends
// the state before it.
std::unique_ptr<ConfigState> startedState(PreferenceStore *prefs)
{
    PlatformServices services;
    services.preferences = prefs;
    auto state = std::make_unique<ConfigState>(services);
    state->initState();
    return state;
}

} // namespace

// QTest::addColumn and QFETCH pass values through QVariant, so the function type has to be known
// to the meta-type system. The macro specialises a Qt template and therefore stands outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestSavedWork : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The same path for every test and every store in it, which is what makes a second store see
    // what the first one wrote.
    QString iniFile() const { return m_dir.filePath("prefs.conf"); }

private slots:
    // Qt Test calls this after each test function and after each data row, so a row never starts
    // with the record that the row before it saved.
    void cleanup() { QFile::remove(iniFile()); }

    void firstStartShowsTheInitialValues()
    {
        SettingsPreferenceStore prefs(iniFile());
        auto state = startedState(&prefs);
        QCOMPARE(state->companyname(), QString("RIR Ivara"));
        QCOMPARE(state->icon(), QString("5"));
        QCOMPARE(state->ctype(), QString("ESP8266"));
        QCOMPARE(state->selectedBaudRate(), QString("115200"));
        QVERIFY(state->onlinemode());
        QVERIFY(state->data().empty());
        QCOMPARE(state->nameEditor(), QString());
        QCOMPARE(state->companyEditor(), QString());
        // The store answers with an optional, so this tells "no record" from an empty one:
        // starting up with nothing saved must not write a record of initial values.
        QVERIFY(!prefs.value(preferencekeys::dataseved));
    }

    void restartBringsBackTheListNamesAndIconOnly()
    {
        {
            // The inner block is the first run of the program. At its end the state goes first and
            // the store after it, before a second store opens the same file.
            SettingsPreferenceStore prefs(iniFile());
            auto state = startedState(&prefs);
            state->setNameText("Lab \u017Eica");
            state->setCompanyText("ACME");
            state->setIcon("9");
            state->setOnlinemode(false);
            state->setSelectedBaudRate("921600");
            // Adding an item saves the whole record within the call, so it comes last: that one
            // write carries the name, company and icon set above, and the test need not wait for
            // the typing pause.
            state->callback(relayRequest);
        }
        SettingsPreferenceStore prefs(iniFile());
        auto state = startedState(&prefs);
        QCOMPARE(state->data().size(), std::size_t(1));
        QCOMPARE(state->data().front().value("data"), std::string("0201050d00c800"));
        QCOMPARE(state->name(), QString("Lab \u017Eica"));
        QCOMPARE(state->companyname(), QString("ACME"));
        QCOMPARE(state->icon(), QString("9"));
        QCOMPARE(state->nameEditor(), QString("Lab \u017Eica"));
        QCOMPARE(state->companyEditor(), QString("ACME"));
        // Written every time, read back only by a backup import.
        QVERIFY(state->onlinemode());
        QCOMPARE(state->selectedBaudRate(), QString("115200"));
    }

    // Name, company and icon are saved a moment after the last change, and at once when the
    // window closes: they come back without any change of the item list.
    void typedDetailsAreBackAfterARestart_data()
    {
        QTest::addColumn<bool>("closedAtOnce");
        QTest::newRow("after a pause") << false;
        QTest::newRow("closed at once") << true;
    }
    void typedDetailsAreBackAfterARestart()
    {
        QFETCH(bool, closedAtOnce);
        {
            SettingsPreferenceStore prefs(iniFile());
            auto state = startedState(&prefs);
            // The item is added before the details are typed, so its save cannot contain them.
            // What comes back below must come from the later save, either the delayed one or the
            // one made by dispose.
            state->callback(relayRequest);
            state->setNameText("New");
            state->setCompanyText("Firma");
            state->setIcon("12");
            // The pause row keeps the event loop running until the quoted company name is in the
            // store. All three setters have returned by then, so the delayed save also holds the
            // icon. The other row never returns to the event loop and depends on dispose alone.
            if (closedAtOnce)
                state->dispose();
            else
                QTRY_VERIFY(prefs.value(preferencekeys::dataseved).value_or("").contains("\"Firma\""));
        }
        SettingsPreferenceStore prefs(iniFile());
        auto state = startedState(&prefs);
        QCOMPARE(state->name(), QString("New"));
        QCOMPARE(state->companyname(), QString("Firma"));
        QCOMPARE(state->icon(), QString("12"));
        QCOMPARE(state->nameEditor(), QString("New"));
        QCOMPARE(state->data().size(), std::size_t(1));
    }

    // One item that cannot be read costs only itself; the record as it was is kept aside
    // under a key of its own that later saves leave alone, and the user is told.
    void oneUnreadableItemKeepsTheOthers()
    {
        // The middle item has a number where its data text belongs, so A and C should survive and
        // close up: C moves from position 2 to position 1.
        const QString record = R"({"data":[{"data":"0201050d00c800","name":"A"},{"data":2,"name":"B"},)"
                               R"({"data":"0201060d00c800","name":"C"}],"name":"N","icon":"8","companyname":"C"})";
        FakePreferenceStore prefs;
        prefs.values.insert(preferencekeys::dataseved, record);
        // The first name for the set-aside copy is already taken, which forces the program to the
        // next one, ending in 2, instead of overwriting the older copy.
        prefs.values.insert("dataseved_unreadable", "an older find");
        PlatformServices services;
        services.preferences = &prefs;
        // Built by hand and not with startedState, because the notice is sent during initState and
        // the spy has to be connected before that.
        ConfigState state(services);
        QSignalSpy notices(&state, &ConfigState::notice);
        state.initState();
        QCOMPARE(state.data().size(), std::size_t(2));
        QCOMPARE(state.data().at(0).value("name"), std::string("A"));
        QCOMPARE(state.data().at(1).value("name"), std::string("C"));
        QCOMPARE(state.nameEditor(), QString("N"));
        QCOMPARE(prefs.values.value("dataseved_unreadable2"), record);
        QCOMPARE(prefs.values.value("dataseved_unreadable"), QString("an older find"));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().contains("1 saved item(s) could not be read"));
        QVERIFY(notices.first().first().toString().contains("\"dataseved_unreadable2\""));

        // Renaming an item saves at once. The new record is written from the two items in memory,
        // so B disappears from it and remains only in the copy set aside.
        state.setItemName(0, "A2");
        QCOMPARE(prefs.values.value("dataseved_unreadable2"), record);
        QVERIFY(!prefs.values.value(preferencekeys::dataseved).contains("\"B\""));
    }

    // Members are taken in a fixed order, icon, name, companyname, then data, whatever their order
    // in the text. With no name, for instance, the icon "8" is kept but the company "C" is not,
    // although it is present and valid. The editors are filled only when all four could be read.
    void damagedRecordRestoresWhatPrecedesTheFirstBadMember_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("editorsFilled");
        const QString item = R"([{"data":"0201050d00c800","name":"Switch"}])";
        QTest::newRow("whole") << R"({"data":)" + item + R"(,"name":"N","icon":"8","companyname":"C"})"
                               << "8" << "N" << "C" << 1 << true;
        QTest::newRow("not json") << "{\"data\":" << "5" << "" << "RIR Ivara" << 0 << false;
        QTest::newRow("array") << "[]" << "5" << "" << "RIR Ivara" << 0 << false;
        QTest::newRow("icon a number") << R"({"icon":8,"name":"N"})" << "5" << "" << "RIR Ivara" << 0 << false;
        QTest::newRow("no name") << R"({"icon":"8","companyname":"C","data":[]})" << "8" << "" << "RIR Ivara" << 0 << false;
        QTest::newRow("company null") << R"({"icon":"8","name":"N","companyname":null,"data":[]})" << "8" << "N" << "RIR Ivara" << 0 << false;
        QTest::newRow("data not an array") << R"({"icon":"8","name":"N","companyname":"C","data":"x"})" << "8" << "N" << "C" << 0 << false;
        // Two members of the wrong type after the four that are read do not count as damage, so
        // the editors are still filled.
        QTest::newRow("later members ignored") << R"({"icon":"8","name":"N","companyname":"C","data":[],"onlinemode":"x","ctype":1})"
                                               << "8" << "N" << "C" << 0 << true;
    }
    void damagedRecordRestoresWhatPrecedesTheFirstBadMember()
    {
        QFETCH(QString, record);
        QFETCH(QString, icon);
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(int, items);
        QFETCH(bool, editorsFilled);
        FakePreferenceStore prefs;
        prefs.values.insert(preferencekeys::dataseved, record);
        PlatformServices services;
        services.preferences = &prefs;
        ConfigState state(services);
        QSignalSpy editors(&state, &ConfigState::editorsChanged);
        state.initState();
        QCOMPARE(state.icon(), icon);
        QCOMPARE(state.name(), name);
        QCOMPARE(state.companyname(), company);
        QCOMPARE(int(state.data().size()), items);
        // With data that is not an array the name is already "N" while its editor is still empty,
        // so the values and the editors need separate checks.
        QCOMPARE(state.nameEditor(), editorsFilled ? name : QString());
        QCOMPARE(state.companyEditor(), editorsFilled ? company : QString());
        QCOMPARE(editors.size(), editorsFilled ? 1 : 0);
        // Loading never writes: the damaged record stays for the user to export or mend.
        QCOMPARE(prefs.values.value(preferencekeys::dataseved), record);
        QCOMPARE(prefs.writes, 0);
    }

    // Each action runs on a state that already holds one relay item, which is what index 0 refers
    // to. A true in the second column means exactly one more write, not at least one.
    void whatSaves_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("saves");
        QTest::newRow("add") << Action([](ConfigState &s) { s.callback(relayRequest); }) << true;
        QTest::newRow("pin editor") << Action([](ConfigState &s) { s.Callback("0201050d01c800", 0); }) << true;
        QTest::newRow("remove") << Action([](ConfigState &s) { s.removeItem(0); }) << true;
        QTest::newRow("item icon") << Action([](ConfigState &s) { s.setItemIcon(0, "3"); }) << true;
        QTest::newRow("item name") << Action([](ConfigState &s) { s.setItemName(0, "n"); }) << true;
        QTest::newRow("analog") << Action([](ConfigState &s) { s.applyAnalogSettings(0, "n", "0", "9", 1); }) << true;
        QTest::newRow("sensor") << Action([](ConfigState &s) { s.applySensorSettings(0, "n", "0", "9", "V", "1", "int"); }) << true;
        QTest::newRow("clean") << Action([](ConfigState &s) { s.clean(); }) << false;
        QTest::newRow("device name") << Action([](ConfigState &s) { s.setNameText("x"); }) << true;
        QTest::newRow("company") << Action([](ConfigState &s) { s.setCompanyText("x"); }) << true;
        QTest::newRow("device icon") << Action([](ConfigState &s) { s.setIcon("1"); }) << true;
        // The three calls run without a return to the event loop, so they must share one delayed
        // write: the count goes up by 1, not by 3.
        QTest::newRow("typing, one save") << Action([](ConfigState &s) {
            for (const char *typed : {"L", "La", "Lab"})
                s.setNameText(typed);
        }) << true;
        // The mode and the baud rate are part of the record, but changing them alone does not
        // cause a save; they go along with the next one.
        QTest::newRow("mode") << Action([](ConfigState &s) { s.setOnlinemode(false); }) << false;
        QTest::newRow("baud rate") << Action([](ConfigState &s) { s.setSelectedBaudRate("9600"); }) << false;
        QTest::newRow("remove without save") << Action([](ConfigState &s) { s.changetimerremove(0); }) << false;
    }
    void whatSaves()
    {
        QFETCH(Action, action);
        QFETCH(bool, saves);
        FakePreferenceStore prefs;
        auto state = startedState(&prefs);
        state->callback(relayRequest);
        // Taken after the setup item was added, because that add is itself a write and must not be
        // counted for the action.
        const int writes = prefs.writes;
        action(*state);
        // The wait serves the rows that expect no save too: a write that came late would otherwise
        // be missed.
        QTest::qWait(700); // past the short pause after which typed details are saved
        QCOMPARE(prefs.writes, saves ? writes + 1 : writes);
    }

    // The previous record stays and the user is told, once until a save gets through.
    void aFailedSaveKeepsThePreviousRecord()
    {
        FakePreferenceStore prefs;
        auto state = startedState(&prefs);
        QSignalSpy notices(state.get(), &ConfigState::notice);
        // Two items, so that two removals can fail in a row and show that the second failure stays
        // quiet.
        state->callback(relayRequest);
        state->callback(relayRequest);
        const QString saved = prefs.values.value(preferencekeys::dataseved);
        prefs.failWrites = true;
        state->removeItem(0);
        state->removeItem(0);
        // A failed save does not undo the change in memory: both items are gone from the list
        // while the stored record still has them.
        QVERIFY(state->data().empty());
        QCOMPARE(prefs.values.value(preferencekeys::dataseved), saved);
        // Each removal also says what it removed (with Undo); those notices are not counted.
        const QString notSaved("Cannot save the work: the settings file cannot be written");
        // Counts by the exact text, since the spy also holds the removal notices. It reads the spy
        // anew at each call, so the totals below are cumulative.
        const auto failures = [&] {
            return int(std::count_if(notices.begin(), notices.end(),
                                 [&](const QList<QVariant> &args) { return args.first().toString() == notSaved; }));
        };
        QCOMPARE(failures(), 1);

        prefs.failWrites = false;
        // A save that succeeds adds no failure notice but lets the next failure be reported again,
        // which takes the total from 1 to 2.
        state->callback(relayRequest);
        QCOMPARE(failures(), 1);
        prefs.failWrites = true;
        state->removeItem(0);
        QCOMPARE(failures(), 2);
    }
};

// Supplies main with an application object, whose event loop the delayed saves and the QTRY waits
// need.
QTEST_MAIN(TestSavedWork)
#include "test_savedwork.moc"
