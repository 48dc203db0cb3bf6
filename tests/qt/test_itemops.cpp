// Item operations: each change lands in the item list and in the saved work at once.
#include "addpin.h"
#include "bytelayout.h"
#include "configstate.h"
#include "fakepreferencestore.h"
#include "preferencekeys.h"
#include "saveddata.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Dereferencing the row needs the catalogue to hold this kind. Both requests are built once,
// before any test runs, and shared unchanged.
const QString relayRequest = QString::fromStdString(addRequestJson(*catalogueRow(kind::relay)));
const QString sensorRequest = QString::fromStdString(addRequestJson(*catalogueRow(kind::serialSensor)));

// The item list as the preference store holds it.
ItemList storedItems(const FakePreferenceStore &prefs)
{
    // A key that was not written reads as empty text, and a result without items becomes an empty
    // list. Comparing with an empty list therefore cannot tell "saved empty" from "not saved", so
    // the removal test checks the raw text as well.
    const auto restored = restoreAtStart(prefs.values.value(preferencekeys::dataseved).toStdString());
    return restored.values.data.value_or(ItemList{});
}

} // namespace

// Each test drives a ConfigState through its calls and then compares the list in memory, the list
// read back from the fake store, and the store's write counter. The counter shows what equal lists
// cannot: whether a refused change still caused a save.
class TestItemOps : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    // Declared after the store it is given a pointer to, so it is destroyed before it.
    std::unique_ptr<ConfigState> m_state;

    ConfigState &state() { return *m_state; }
    const ConfigItem &item(int i) { return state().data().at(std::size_t(i)); }

private slots:
    // Qt Test runs this before each test function and each data row, so the write counter and the
    // list start afresh.
    void init()
    {
        m_prefs = FakePreferenceStore{};
        PlatformServices services;
        services.preferences = &m_prefs;
        m_state = std::make_unique<ConfigState>(services);
    }
    void cleanup() { m_state.reset(); }

    void addingAppendsSavesAndRedraws()
    {
        // An added item adds one row to the view and redraws nothing else.
        QSignalSpy rows(state().itemModel(), &QAbstractItemModel::rowsInserted);
        // Stays at zero below: adding an item must reach the view through the model's row signal,
        // not through a general redraw.
        QSignalSpy redraws(&state(), &ConfigState::changed);
        state().callback(relayRequest);
        state().callback(sensorRequest);
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(item(0).value("data"), std::string("0201050d00c800"));
        QCOMPARE(item(1).value("vari"), std::string("int"));
        QCOMPARE(rows.size(), 2);
        // The arguments of rowsInserted are parent, first and last. The second item gives first =
        // last = 1: one row, appended at the end.
        QCOMPARE(rows.last().at(1).toInt(), 1);
        QCOMPARE(rows.last().at(2).toInt(), 1);
        QCOMPARE(redraws.size(), 0);
        QCOMPARE(state().items().size(), 2);
        QCOMPARE(storedItems(m_prefs), state().data());

        // A request the catalogue never sends adds nothing.
        const int writes = m_prefs.writes;
        // Empty text and an array are not request objects; the other two carry an id of 8 and an
        // id that is not a number.
        for (const char *bad : {"", "[]", R"({"id":"8","v":"5"})", R"({"id":"two","v":"5"})"})
            state().callback(bad);
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(m_prefs.writes, writes);
    }

    void pinEditorWriteBackReplacesTheRecord()
    {
        state().callback(relayRequest);
        // Only the fifth byte differs from the record a new relay gets, 00 becoming 01. The whole
        // record is replaced, not merged.
        state().Callback("0201050d01c800", 0);
        QCOMPARE(item(0).value("data"), std::string("0201050d01c800"));
        QCOMPARE(storedItems(m_prefs).at(0).value("data"), std::string("0201050d01c800"));

        // Not hex, or an index outside the list: nothing changes, nothing is written.
        const int writes = m_prefs.writes;
        state().Callback("02zz", 0);
        // The list holds one item, so index 1 is the first one past the end.
        state().Callback("0201", 1);
        state().Callback("0201", -1);
        QCOMPARE(item(0).value("data"), std::string("0201050d01c800"));
        QCOMPARE(m_prefs.writes, writes);
    }

    void removalMovesLaterItemsUp()
    {
        // Each name equals the item's original index, so after a removal the name tells which item
        // moved where.
        for (int i = 0; i < 5; ++i) {
            state().callback(relayRequest);
            state().setItemName(i, QString::number(i));
        }
        state().removeItem(2);
        QCOMPARE(state().data().size(), std::size_t(4));
        // With index 2 gone, names 0, 1, 3, 4 remain, so index 2 now holds "3".
        QCOMPARE(item(2).value("name"), std::string("3"));
        QCOMPARE(storedItems(m_prefs), state().data());

        // changetimerremove alone does not save; its callers do.
        const int writes = m_prefs.writes;
        state().changetimerremove(0);
        QCOMPARE(state().data().size(), std::size_t(3));
        // From here the store still holds four items while memory holds three, until the next
        // change that saves.
        QCOMPARE(m_prefs.writes, writes);

        // Three items remain, so index 3 is just past the end; neither call may remove or write.
        state().removeItem(3);
        state().removeItem(-1);
        QCOMPARE(state().data().size(), std::size_t(3));
        QCOMPARE(m_prefs.writes, writes);

        while (!state().data().empty())
            state().removeItem(0);
        // Removing the last item must write an empty array, so that the next start finds an empty
        // list and not an older one.
        QVERIFY(m_prefs.values.value(preferencekeys::dataseved).startsWith("{\"data\":[],"));
    }

    void iconAndNameAreStoredAsGiven()
    {
        state().callback(relayRequest);
        state().setItemIcon(0, "3");
        state().setItemName(0, "");
        QCOMPARE(item(0).value("Icon"), std::string("3"));
        // The fallback "unset" separates a name stored as empty text from a name that is absent.
        QCOMPARE(item(0).value("name", "unset"), std::string(""));
        QCOMPARE(storedItems(m_prefs), state().data());
    }

    void analogSettings_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // In the three full records the fifth byte takes the mode, and the second byte becomes 00
        // for mode 1 and 01 for modes 0 and 2. Here 01 becomes 00 and 00 becomes 01.
        QTest::newRow("percentage") << "0b01110d001100" << 1 << "0b00110d011100";
        QTest::newRow("voltage") << "0b00110d011100" << 0 << "0b01110d001100";
        QTest::newRow("ntc") << "0b00110d001100" << 2 << "0b01110d021100";
        // Two bytes are padded with zeros up to the fifth, which then takes the mode: 0b 00 00 00
        // 01.
        QTest::newRow("short record lengthened") << "0b00" << 1 << "0b00000001";
        // Three hex digits do not make whole bytes, so the text stays as it was.
        QTest::newRow("unreadable data left alone") << "0b0" << 1 << "0b0";
        // The record's first byte is 02, not 0b, so its bytes are kept although the name and
        // limits are still set.
        QTest::newRow("not an analog sensor") << "0201050d00c800" << 1 << "0201050d00c800";
    }
    void analogSettings()
    {
        QFETCH(QString, data);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        // Records the editor would not produce arrive with saved work or files.
        SavedRecord work;
        // The relay is a neighbour that must come through unchanged when item 0 is edited.
        work.data = {createItem(kind::analogSensor, "ESP8266"), createItem(kind::relay, "ESP8266")};
        work.data[0].set("data", data.toStdString());
        // Placed in the store directly, and before _loadPreferences, which is what brings it into
        // the state.
        m_prefs.values.insert(preferencekeys::dataseved, QString::fromStdString(savedDataJson(work)));
        state()._loadPreferences();

        state().applyAnalogSettings(0, "Tank", "5", "90", mode);
        QCOMPARE(item(0).value("data"), expected.toStdString());
        QCOMPARE(item(0).value("name"), std::string("Tank"));
        QCOMPARE(item(0).value("Min"), std::string("5"));
        QCOMPARE(item(0).value("Max"), std::string("90"));
        QCOMPARE(item(1).value("data"), std::string("0201050d00c800"));
        QCOMPARE(storedItems(m_prefs), state().data());
    }

    void sensorSettingsKeepTheRecordOrder()
    {
        state().callback(sensorRequest);
        state().applySensorSettings(0, "Flow", "1", "", "l/m", "0.3", "double");
        // The call passes neither data nor Icon, so these keep the values given when the item was
        // added. The empty Max is stored as empty text, and vari changes from "int" to "double".
        const ConfigItem expected{{"data", "1001100d001100"}, {"name", "Flow"}, {"Icon", "57"},
                                  {"Min", "1"},               {"Max", ""},      {"Unit", "l/m"},
                                  {"step", "0.3"},            {"vari", "double"}};
        QCOMPARE(item(0), expected);
        QCOMPARE(storedItems(m_prefs), state().data());

        // Out of range: nothing happens.
        const int writes = m_prefs.writes;
        state().applySensorSettings(1, "x", "", "", "", "", "");
        state().applyAnalogSettings(-1, "x", "", "", 0);
        state().setItemIcon(7, "1");
        state().setItemName(1, "x");
        QCOMPARE(m_prefs.writes, writes);
        QCOMPARE(item(0), expected);
    }

    void deviceIconPickerDoesNotSave()
    {
        state().setIcon("70");
        QCOMPARE(state().icon(), QString("70"));
        // Zero also covers the construction in init(), which must not write either.
        QCOMPARE(m_prefs.writes, 0);
    }
};

QTEST_MAIN(TestItemOps)
#include "test_itemops.moc"
