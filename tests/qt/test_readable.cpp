// Everything on screen can be read, in the real scene: notices above every dialog and sheet,
// pin options never cut off, one tool tip at a time and none left over a dialog, and a
// remove prompt that says which of two items of the same name goes.
#include "cardview.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "noticequeue.h"
#include "preferencekeys.h"
#include "saveddata.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// A relay with its output on GPIO `output` and its input on GPIO 13.
ConfigItem relay(int output, const std::string &name)
{
    char data[16];
    std::snprintf(data, sizeof data, "0201%02x0d00c800", output);
    return ConfigItem{{"data", data}, {"name", name}, {"Icon", "1"}};
}

// The colour of the notice bar.
const QColor noticeColour("#323232");

} // namespace

class TestReadable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_startDir;
    FakePreferenceStore m_prefs;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    NoticeQueue *notices() { return qobject_cast<NoticeQueue *>(scene().object("noticeQueue")); }

    // Starts the scene on saved work with these items on this chip.
    void start(const ItemList &items, const std::string &chip = "ESP32")
    {
        SavedRecord work;
        work.data = items;
        work.ctype = chip;
        work.icon = "5";
        m_prefs = FakePreferenceStore{};
        m_prefs.values.insert(preferencekeys::dataseved, QString::fromStdString(savedDataJson(work)));
        PlatformServices services;
        services.preferences = &m_prefs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        QTRY_COMPARE(state().data().size(), items.size());
        // Start-up notices (no credential store here) are not part of the test.
        while (notices()->showing())
            notices()->dismiss();
        notices()->setDuration(60 * 60 * 1000);
    }

    // The texts of the tool tips on screen: the popups drawn in the window's items.
    QStringList shownToolTips()
    {
        QList<QObject *> tips;
        QList<QQuickItem *> items{scene().window()->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            items << item->childItems();
            QObject *owner = item->parent();
            if (item->isVisible() && owner && owner->inherits("QQuickToolTip") && owner->property("visible").toBool()
                && !tips.contains(owner))
                tips << owner;
        }
        QStringList texts;
        for (QObject *tip : tips)
            texts << tip->property("text").toString();
        return texts;
    }

    // Whether the notice bar is what the window shows at `point` of the bar.
    bool noticeDrawnAt(QPointF inBar)
    {
        QQuickItem *bar = scene().shown("noticeBar");
        if (!bar)
            return false;
        const QPoint at = bar->mapToScene(inBar).toPoint();
        return scene().window()->grabWindow().pixelColor(at) == noticeColour;
    }

    QQuickItem *markOf(int index)
    {
        QQuickItem *card = MainScene::itemIn(scene().entry(index), "configcard");
        return card ? card->findChild<QQuickItem *>("pinWarningMark") : nullptr;
    }

    // Opens the pin editor on the item, then the drop-down of its output pin; the menu or null.
    QObject *openOutputMenu(int index)
    {
        if (!scene().openPinEditorOn(index))
            return nullptr;
        QQuickItem *box = MainScene::itemIn(scene().pinRow("Pin Output"), "selectorsBox");
        if (!box)
            return nullptr;
        scene().click(box);
        QObject *menu = box->findChild<QObject *>("selectorsMenu");
        return MainScene::waitOpened(menu) ? menu : nullptr;
    }

    // The menu's entry for the option `option`, scrolled into view.
    static QQuickItem *entryFor(QObject *menu, const QString &option)
    {
        const int index = menu->property("options").toStringList().indexOf(option);
        auto *list = menu->findChild<QQuickItem *>("optionList");
        if (index < 0 || !list)
            return nullptr;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4 /* Contain */));
        QMetaObject::invokeMethod(list, "forceLayout");
        return MainScene::itemIn(list, QStringLiteral("option_%1").arg(index));
    }

    void hover(QQuickItem *item)
    {
        QTest::mouseMove(scene().window(), item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    }

private slots:
    void initTestCase()
    {
        // A desktop with a pointer: the controls follow it (offscreen they would not).
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
        // The device history reads data.json where the program runs: an empty folder here.
        QVERIFY(m_work.isValid());
        m_startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_startDir); }
    void cleanup() { m_scene.reset(); }

    // A notice raised while a dialog or sheet is open is drawn over it and over its shade.
    void noticesAreDrawnAboveEveryDialog_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::newRow("device history") << "history";
        QTest::newRow("pin editor") << "pin editor";
        QTest::newRow("error dialog") << "error";
    }
    void noticesAreDrawnAboveEveryDialog()
    {
        QFETCH(QString, opened);
        start({relay(5, "Kitchen")});
        QObject *popup = nullptr;
        if (opened == "history") {
            scene().click(scene().item("serialComAction"));
            QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));
            scene().click(scene().shown("deviceHistoryButton"));
            popup = scene().object("deviceHistoryView");
        } else if (opened == "pin editor") {
            popup = scene().openPinEditorOn(0);
        } else {
            emit state().errorDialog("Something went wrong");
            popup = scene().object("dialogTitle");
            popup = popup ? popup->parent() : nullptr;
        }
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());

        emit state().notice("Saved Hall.json");
        QTRY_VERIFY(scene().shown("noticeBar"));
        QQuickItem *bar = scene().shown("noticeBar");
        // Right of the text and a few pixels below the bar's top: inside the history's frame,
        // the pin editor's sheet and the error dialog's shade.
        QTRY_VERIFY(noticeDrawnAt({bar->width() / 2, 6}));
        QVERIFY(noticeDrawnAt({bar->width() - 4, bar->height() - 4}));
        // The dialog stays open under it.
        QVERIFY(popup->property("visible").toBool());
    }

    // The notice's Undo waits while a modal sheet is open (the list must not change under
    // it) and acts once the sheet has closed. (Ctrl+Z pressed in the sheet: test_undo.)
    void undoWaitsUntilTheSheetCloses()
    {
        start({relay(5, "Kitchen"), relay(4, "Garden")});
        QMetaObject::invokeMethod(scene().object("itemList"), "offerRemoval", Q_ARG(int, 0));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        scene().click(scene().shown("removeButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QTRY_VERIFY(scene().shown("noticeAction"));

        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        QTRY_VERIFY(!scene().shown("noticeAction"));
        QCOMPARE(state().data().size(), std::size_t(1));

        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));
        QTRY_VERIFY(scene().shown("noticeAction"));
        scene().click(scene().shown("noticeAction"));
        QTRY_COMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(state().data().front().value("name"), std::string("Kitchen"));
    }

    // An option's whole text shows: the menu is as wide as its longest text, within the
    // window; a text wider than the window shows whole in a tool tip on hover and on the
    // highlighted entry.
    void pinOptionsAreNeverCutOff_data()
    {
        QTest::addColumn<int>("sharing");
        QTest::addColumn<bool>("fitsTheWindow");
        QTest::newRow("used by three items") << 3 << true;
        QTest::newRow("used by sixty items") << 60 << false;
    }
    void pinOptionsAreNeverCutOff()
    {
        QFETCH(int, sharing);
        QFETCH(bool, fitsTheWindow);
        ItemList items{relay(4, "Edited")};
        for (int i = 0; i < sharing; ++i)
            items.push_back(relay(5, "User " + std::to_string(i)));
        start(items);
        QObject *menu = openOutputMenu(0);
        QVERIFY(menu);
        QQuickItem *entry = entryFor(menu, "5");
        QVERIFY(entry);
        const QString text = entry->property("text").toString();
        QVERIFY2(text.startsWith("5 (used by items 2, 3"), qPrintable(text));

        auto *popupItem = qobject_cast<QQuickItem *>(menu->property("contentItem").value<QObject *>());
        QVERIFY(popupItem);
        const QRectF onScreen = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        QVERIFY(onScreen.left() >= 0);
        QVERIFY(onScreen.right() <= scene().window()->width());
        QCOMPARE(entry->implicitWidth() <= entry->width(), fitsTheWindow);
        QVERIFY(entry->width() > 200); // wider than the box it opens from

        QObject *whole = entry->findChild<QObject *>("optionWholeText");
        QVERIFY(whole);
        if (fitsTheWindow) {
            hover(entry);
            QTest::qWait(50);
            QVERIFY(!whole->property("visible").toBool());
            return;
        }
        QVERIFY(!whole->property("visible").toBool());
        hover(entry);
        QTRY_VERIFY(whole->property("visible").toBool());
        QCOMPARE(whole->property("text").toString(), text);
        auto *tipItem = qobject_cast<QQuickItem *>(whole->property("contentItem").value<QObject *>());
        QVERIFY(tipItem);
        const QRectF tip = tipItem->mapRectToScene(QRectF(0, 0, tipItem->width(), tipItem->height()));
        QVERIFY(tip.left() >= 0 && tip.right() <= scene().window()->width());

        // The pointer leaves; the keyboard highlights the entry.
        QTest::mouseMove(scene().window(), QPoint(5, 5));
        QTRY_VERIFY(!whole->property("visible").toBool());
        auto *list = menu->findChild<QQuickItem *>("optionList");
        const int index = menu->property("options").toStringList().indexOf("5");
        while (list->property("currentIndex").toInt() < index)
            scene().key(Qt::Key_Down);
        while (list->property("currentIndex").toInt() > index)
            scene().key(Qt::Key_Up);
        QTRY_VERIFY(whole->property("visible").toBool());
        scene().key(Qt::Key_Down);
        QTRY_VERIFY(!whole->property("visible").toBool());
    }

    // A tool tip closes when a dialog opens: one shown while the pointer rests on the control
    // that opens it, and the reasons a tap keeps open.
    void toolTipsCloseWhenADialogOpens_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("Upload, hovered") << "upload";
        QTest::newRow("a card's reasons, tapped") << "reasons";
    }
    void toolTipsCloseWhenADialogOpens()
    {
        QFETCH(QString, shown);
        if (shown == "upload") {
            start({});
            QQuickItem *upload = scene().item("uploadButton");
            QVERIFY(upload);
            hover(upload);
            QTRY_COMPARE(shownToolTips(), QStringList({"Upload"}));
            // An empty list: Upload answers with a dialog, the pointer still over the button.
            scene().click(upload);
        } else {
            start({relay(5, "Kitchen"), ConfigItem{{"data", "0201040e000500"}, {"name", "Hall"}, {"Icon", "1"}}},
                  "ESP8266");
            QTRY_VERIFY(markOf(0) && markOf(0)->isVisible());
            scene().click(markOf(0));
            QTRY_COMPARE(shownToolTips().size(), 1);
            emit state().errorDialog("Something went wrong");
        }
        QTRY_VERIFY(scene().shown("dialogTitle"));
        QTRY_COMPARE(shownToolTips(), QStringList());
    }

    // Two cards' reasons kept open by a tap: the second closes the first.
    void oneToolTipShowsAtATime()
    {
        start({relay(5, "Kitchen"), ConfigItem{{"data", "0201040e000500"}, {"name", "Hall"}, {"Icon", "1"}}},
              "ESP8266");
        QTRY_VERIFY(markOf(0) && markOf(0)->isVisible());
        QVERIFY(markOf(1) && markOf(1)->isVisible());
        auto *first = markOf(0)->findChild<QObject *>("pinWarningReasons");
        auto *second = markOf(1)->findChild<QObject *>("pinWarningReasons");
        QVERIFY(first && second);

        scene().click(markOf(0));
        QTRY_VERIFY(first->property("visible").toBool());
        scene().click(markOf(1));
        QTRY_VERIFY(second->property("visible").toBool());
        QTRY_VERIFY(!first->property("visible").toBool());
        QCOMPARE(shownToolTips(), QStringList({second->property("text").toString()}));
    }

    // The prompt names the item by its position and its name, whether or not another item
    // goes by the same name; without a name, by its kind's.
    void removalQuestions_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name of its own") << QStringList{"Kitchen", "Garden"} << 1 << "Remove item 2 \"Garden\"?";
        QTest::newRow("the second of two") << QStringList{"Kitchen", "Garden", "Kitchen"} << 2
                                           << "Remove item 3 \"Kitchen\"?";
        QTest::newRow("the first of two") << QStringList{"Kitchen", "Garden", "Kitchen"} << 0
                                          << "Remove item 1 \"Kitchen\"?";
        // Without names the items go by their kind, and two relays are two of a kind.
        QTest::newRow("unnamed, one of a kind") << QStringList{""} << 0 << "Remove item 1 \"Relay\"?";
        QTest::newRow("unnamed, two of a kind") << QStringList{"", "Garden", ""} << 2 << "Remove item 3 \"Relay\"?";
        QTest::newRow("named as another's kind") << QStringList{"Relay", ""} << 0 << "Remove item 1 \"Relay\"?";
    }
    void removalQuestions()
    {
        QFETCH(QStringList, names);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QVariantList items;
        for (const QString &name : names)
            items << QVariantMap{{"data", "0201050d00c800"}, {"name", name}, {"Icon", "1"}};
        QCOMPARE(CardView().removalQuestion(items, index), expected);
    }

    // In the window: the prompt for the third of two "Kitchen"s says so, and removes that one.
    void removePromptSaysWhichItem()
    {
        start({relay(5, "Kitchen"), relay(4, "Garden"), relay(18, "Kitchen")});
        QMetaObject::invokeMethod(scene().object("itemList"), "offerRemoval", Q_ARG(int, 2));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        QCOMPARE(scene().shown("removeName")->property("text").toString(), QString("Remove item 3 \"Kitchen\"?"));
        scene().click(scene().shown("removeButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(state().data().front().value("data"), relay(5, "").value("data"));
    }
};

QTEST_MAIN(TestReadable)
#include "test_readable.moc"
