// The view adapters: what QML gets for cards, the pin editor, the presentation pickers and
// the kind catalogue. The core decides the content; these check the hand-over.
#include "cardview.h"
#include "configstate.h"
#include "iconimages.h"
#include "itemlistmodel.h"
#include "kindcatalogueview.h"
#include "pineditorview.h"
#include "presentationview.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the map that stands for one stored device. The name and idc are fixed, so a test can
// expect texts such as "id:3"; the hex data and the icon text are what the cases vary.
QVariantMap item(const QString &data, const QString &icon = "71")
{
    return QVariantMap{{"data", data}, {"name", "Kitchen"}, {"Icon", icon}, {"idc", "3"}};
}

// Reduces a card to the kinds of its parts, in display order, so a whole layout can be compared as
// one string list. A card without "parts" gives an empty list, because a missing map value
// converts to an empty QVariantList.
QStringList partKinds(const QVariantMap &card)
{
    QStringList kinds;
    for (const QVariant &part : card.value("parts").toList())
        kinds << part.toMap().value("kind").toString();
    return kinds;
}

// Boxes plain ints for comparison with the lists the pin editor exchanges with QML. Values are not
// limited to a byte, which lets a test pass 300 or -1 on purpose.
QVariantList numbers(std::initializer_list<int> values)
{
    QVariantList list;
    for (int value : values)
        list << value;
    return list;
}

// Ports that come and go as the test says.
class ChangingPorts : public SerialPortProvider
{
public:
    // Two different "nothing" states matter here: an empty list means the look succeeded and found
    // no port, while an unset optional means there is no list at all. ConfigState shows them
    // differently, see recheckPortsRedrawsOnlyOnChange.
    std::optional<QStringList> names;
    std::optional<QStringList> portNames() const override { return names; }
    // No link is ever handed out, so a test using this provider exercises the port list alone.
    std::unique_ptr<SerialLink> open(const QString &) override { return nullptr; }
};

} // namespace

// Qt Test creates one object and runs the private slots on it in order of declaration, so the
// three views are shared by all the tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row.
class TestCardView : public QObject
{
    Q_OBJECT

    CardView cards;
    PinEditorView pins;
    PresentationView presentation;

private slots:
    void cardParts_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("general");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("firstLine");
        // The layout expected of the relay: a controls part, then columns with gaps between most
        // of them. The other rows spell out where their layout differs.
        const QStringList standard{"controls", "column", "column", "gap", "column", "gap", "column", "gap", "column"};
        QTest::newRow("relay") << "02010ec800c800" << true << standard << "name:Relay";
        QTest::newRow("ir hub") << "0701020d000500" << false
                                << QStringList{"button", "gap", "icon", "gap", "column", "gap", "column"}
                                << "Transmitter Pin:2";
        QTest::newRow("wifi led has no controls") << "09010201000500" << true
                                                  << QStringList{"column", "column", "gap", "column", "column", "gap", "column", "gap", "column"}
                                                  << "name:Wifi Led";
        QTest::newRow("fan") << "0d010203043706" << false << QStringList{"column", "gap", "column", "gap", "column", "column", "column"}
                             << "Out 1:1";
        // "zz" is not hex. The card is still drawn, as a single column with a message, and still
        // counts as general, so the id label is checked for it too.
        QTest::newRow("unreadable data") << "02zz" << true << QStringList{"column"} << "name:invalid data";
    }

    void cardParts()
    {
        QFETCH(QString, data);
        QFETCH(bool, general);
        QFETCH(QStringList, kinds);
        QFETCH(QString, firstLine);
        const QVariantMap card = cards.card(item(data));
        QCOMPARE(card.value("empty").toBool(), false);
        QCOMPARE(card.value("general").toBool(), general);
        QCOMPARE(partKinds(card), kinds);
        QString first;
        // Parts without text lines are skipped, so the first line may come from a part further
        // down the card. If no part has text, first stays empty and the comparison fails.
        for (const QVariant &part : card.value("parts").toList()) {
            const QStringList lines = part.toMap().value("lines").toStringList();
            if (!lines.isEmpty()) {
                first = lines.first();
                break;
            }
        }
        QCOMPARE(first, firstLine);
        // The id label is checked for general cards alone. Its number is the idc value "3" set in
        // item().
        if (general)
            QCOMPARE(card.value("idLabel").toString(), QString("id:3"));
    }

    void cardIconAndEmptyCards()
    {
        QVERIFY(cards.card(item("02010ec800c800", "3")).value("iconSource").toUrl().toString().endsWith("/4123.png"));
        QCOMPARE(cards.card(item("02010ec800c800", "70")).value("iconWidth").toInt(), 40);
        // An icon text that is not an index of the table draws the placeholder.
        QCOMPARE(cards.card(item("02010ec800c800", "abc")).value("iconSource").toUrl(), Icons::placeholder());
        // These strings are well-formed hex and yet give an empty card, unlike unreadable data,
        // which gives a card with a message in cardParts.
        for (const char *data : {"0e0102030405", "08010203", "1a01020304"})
            QVERIFY(cards.card(item(data)).value("empty").toBool());
        // The latching columns scroll when the card is too low for them.
        const QVariantList latching = cards.card(item("06242700202119")).value("parts").toList();
        // The check is on the last part of the card, so a part added after the latching columns
        // would need this line to change.
        QVERIFY(latching.last().toMap().value("scrolls").toBool());
    }

    // The editor depends on both the data and the choice: the same data gives "icon" for the
    // choice "Icon" and "analog" for "name". With "name", the relay and unreadable data both get
    // the plain name editor; the relay with "Unit" gets an empty string.
    void presentationEditorByKind_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("editor");
        QTest::newRow("icon") << "0b01110d001100" << "Icon" << "icon";
        QTest::newRow("analog") << "0b01110d001100" << "name" << "analog";
        QTest::newRow("serial sensor") << "1001100d000500" << "name" << "sensor";
        QTest::newRow("relay") << "0201050d00c800" << "name" << "name";
        QTest::newRow("unreadable") << "xyz" << "name" << "name";
        QTest::newRow("other choice") << "0201050d00c800" << "Unit" << "";
    }

    void presentationEditorByKind()
    {
        QFETCH(QString, data);
        QFETCH(QString, choice);
        QFETCH(QString, editor);
        QCOMPARE(cards.presentationEditor(item(data), choice), editor);
    }

    // A new list is taken row by row: only changed rows are redrawn.
    void itemListModelUpdatesInPlace()
    {
        ItemListModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const QVariantMap relay = item("0201050d00c800"), dht = item("0001050d0b1100"), fan = item("0d010d0d000500");

        // Two rows are added to an empty model and one rowsInserted is expected, so new rows have
        // to be announced as one range and not one at a time.
        model.setItems({relay, dht});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.size(), 1);
        model.setItems({relay, dht});
        QCOMPARE(changed.size(), 0);
        QCOMPARE(inserted.size(), 1);

        model.setItems({relay, fan, dht});
        // Rows are compared by position, not matched by content. Going from relay, dht to relay,
        // fan, dht changes row 1 from dht to fan and then appends dht as row 2: one change and one
        // insertion.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.data(model.index(2), ItemListModel::ItemRole).toMap(), dht);

        // Removing the first moves the others up; the last row goes.
        model.setItems({fan, dht});
        QCOMPARE(removed.size(), 1);
        // Argument 1 of rowsRemoved is the first removed row. It is 2, the old last row, even
        // though the item that left the list was at row 0.
        QCOMPARE(removed.last().at(1).toInt(), 2);
        QCOMPARE(model.data(model.index(0), ItemListModel::ItemRole).toMap(), fan);
        model.setItems({});
        QCOMPARE(model.rowCount(), 0);
        // On an empty model index(0) is an invalid index, and data() has to answer it with a null
        // QVariant.
        QCOMPARE(model.data(model.index(0), ItemListModel::ItemRole), QVariant());
    }

    void pinEditorRoundTrip()
    {
        const QVariantList working = pins.workingCopy("0201050d00");
        // The five bytes 02 01 05 0d 00 become 2, 1, 5, 13, 0, and two zeros are added to make
        // seven entries. The later steps of this test build on that padded length.
        QCOMPARE(working, numbers({2, 1, 5, 13, 0, 0, 0}));
        QVERIFY(pins.workingCopy("02z").isEmpty());
        QVERIFY(pins.workingCopy("").isEmpty());

        const QVariantMap sheet = pins.sheet(working, "ESP8266");
        QCOMPARE(sheet.value("title").toString(), QString("Add Device"));
        const QVariantList rows = sheet.value("rows").toList();
        QCOMPARE(rows.size(), 6);
        const QVariantMap inputType = rows.at(4).toMap();
        QCOMPARE(inputType.value("label").toString(), QString("Input type"));
        QCOMPARE(inputType.value("options").toStringList(), QStringList({"Switch", "Push"}));

        // The row is addressed by the rowId the sheet gave out, not by its position 4. Choosing
        // "Switch" turns the fifth byte from 00 to 01, and the text keeps the two padding bytes:
        // 0201050d010000.
        const QVariantList chosen = pins.choose(working, inputType.value("rowId").toInt(), "Switch");
        QCOMPARE(pins.hex(chosen), QString("0201050d010000"));
        // A working copy that is not a list of bytes is left alone and gives no text.
        QCOMPARE(pins.choose(numbers({2, 300}), 0, "5"), numbers({2, 300}));
        QCOMPARE(pins.hex(numbers({2, -1})), QString());
        QCOMPARE(pins.sheet({}, "ESP32").value("rows").toList().size(), 0);
    }

    void rangeDialogTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "35" << "35";
        QTest::newRow("leading zeros") << "007" << "7";
        QTest::newRow("zero") << "000" << "0";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("sign") << "-5" << "";
        QTest::newRow("decimal") << "1.5" << "";
        // Thirty digits do not fit a 64-bit integer, yet the text has to come back unchanged. A
        // version that went through a built-in integer type would fail here.
        QTest::newRow("huge") << "123456789012345678901234567890" << "123456789012345678901234567890";
    }

    void rangeDialogTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Only plain digits count as an integer: a sign or a decimal point gives an empty text.
        // Leading zeros are dropped, but one zero stays, so "000" becomes "0".
        QCOMPARE(presentation.integerText(stored), shown);
    }

    void stepAndUnit()
    {
        QCOMPARE(presentation.stepValue("1"), 1.0);
        QCOMPARE(presentation.stepValue("0.3"), 0.3);
        // Steps are held between 0.1 and 1.0: "7" comes down to 1.0 and "0" goes up to 0.1. Text
        // that gives no usable number falls back to 1.0.
        QCOMPARE(presentation.stepValue("7"), 1.0);
        QCOMPARE(presentation.stepValue("0"), 0.1);
        QCOMPARE(presentation.stepValue("abc"), 1.0);
        // Qt's text-to-double conversion accepts "nan" as a number, and NaN compares false with
        // both bounds, so this case is separate from "abc".
        QCOMPARE(presentation.stepValue("nan"), 1.0);
        // The argument is what 0.1 + 0.2 yields in binary floating point. One decimal is shown,
        // which hides the error and also keeps the ".0" of a whole step.
        QCOMPARE(presentation.stepText(0.30000000000000004), QString("0.3"));
        QCOMPARE(presentation.stepText(1.0), QString("1.0"));

        // Units are cut to three characters, so "kWhx" loses its last letter.
        QCOMPARE(presentation.unitText("kWhx"), QString("kWh"));
        QCOMPARE(presentation.unitText("V"), QString("V"));
        // A character outside the basic plane is kept whole or not at all.
        const QString emoji = QString::fromUtf8("ab\xF0\x9F\x94\xA5");
        // The text is four UTF-16 units long: a, b and a surrogate pair. A plain cut at three
        // would leave half a pair, so the whole character goes and "ab" remains.
        QCOMPARE(presentation.unitText(emoji), QString("ab"));

        // The result 2 matches the fifth byte of 0b 01 11 0d 02 11 00. Data that ends before that
        // byte gives 0.
        QCOMPARE(presentation.analogMode("0b01110d021100"), 2);
        QCOMPARE(presentation.analogMode("0b0111"), 0);
        QCOMPARE(presentation.selectorsxShown("1"), QString("percentage"));
        // The shown text goes back through selectorsxPassed and has to reach the same number 1
        // that selectorsxShown started from.
        QCOMPARE(presentation.analogModeNumber(presentation.selectorsxPassed("percentage")), 1);
        QCOMPARE(presentation.analogModeOptions(), QStringList({"Voltage", "percentage"}));
        QCOMPARE(presentation.valueTypeOptions(), QStringList({"int", "bool", "double"}));
    }

    // The drawer's look at the ports redraws only when the list changed and keeps the
    // chosen port.
    void recheckPortsRedrawsOnlyOnChange()
    {
        ChangingPorts ports;
        ports.names = QStringList{"/dev/ttyUSB0"};
        PlatformServices services;
        services.serial = &ports;
        ConfigState state(services);
        state._getPortsAndOpen();
        state.choosePort("/dev/ttyUSB0");
        // The spy is created after the first listing and the choice of a port, so signals from
        // that setup are not counted.
        QSignalSpy redraws(&state, &ConfigState::linkPortsChanged);

        state.recheckPorts();
        QCOMPARE(redraws.size(), 0);
        ports.names = QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"};
        state.recheckPorts();
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(state.availablePorts(), QStringList({"/dev/ttyUSB0", "/dev/ttyUSB1"}));
        // A successful look that finds nothing gives a list with one empty entry, not an empty
        // list.
        ports.names = QStringList{};
        state.recheckPorts();
        QCOMPARE(state.availablePorts(), QStringList{QString()});
        ports.names.reset();
        state.recheckPorts();
        QCOMPARE(state.availablePorts(), QStringList{});
        // The three changes are the added port, the emptied list and the unset list. The first
        // recheck, with the same port as before, adds none.
        QCOMPARE(redraws.size(), 3);
        // The chosen port stays selected even though the last two looks no longer listed it.
        QCOMPARE(state.selectedPort(), QString("/dev/ttyUSB0"));
    }

    void kindCatalogueRows()
    {
        const QVariantList rows = KindCatalogue::rows();
        QCOMPARE(rows.size(), 21);
        QCOMPARE(rows.at(2).toMap().value("label").toString(), QString("Relay(Relay or Digital Out)"));
        // The request is compared as exact text, so the key order and the quoted numbers are part
        // of what is checked. The row's position 2 and its id "2" agree.
        QCOMPARE(rows.at(2).toMap().value("request").toString(),
                 QString("{\"name\":\"Relay(Relay or Digital Out)\",\"type\":\"switch\",\"v\":\"5\",\"id\":\"2\"}"));
        QCOMPARE(rows.at(20).toMap().value("label").toString(), QString("LPS"));
    }
};

// Generates main() and runs the class. The .moc include below is needed because a Q_OBJECT class
// defined in a .cpp file has its meta-object code compiled in that same file.
QTEST_MAIN(TestCardView)
#include "test_cardview.moc"
