// What keyboard and screen-reader users meet in the real scene: every control of the window
// and of the dialogs it opens has an accessible name, and keyboard focus is drawn by a frame
// that any renderer shows.
#include "addpin.h"
#include "bytelayout.h"
#include "fakepreferencestore.h"
#include "mainscene.h"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

const QColor frameColour(0x0D, 0x47, 0xA1);

QString request(int kindCode)
{
    return QString::fromStdString(addRequestJson(*catalogueRow(kindCode)));
}

// The controls a screen reader lets the user act on, by the class the style builds them on.
bool isInteractive(const QQuickItem *item)
{
    for (const char *type : {"QQuickAbstractButton", "QQuickTextField", "QQuickTextArea", "QQuickComboBox",
                             "QQuickSpinBox", "QQuickSlider", "QQuickRangeSlider", "QQuickDial", "QQuickTumbler"})
        if (item->inherits(type))
            return true;
    // Anything else that Tab reaches (the item list's entries).
    return item->activeFocusOnTab() && !item->inherits("QQuickTextInput");
}

QString describe(const QQuickItem *item)
{
    QStringList path;
    for (const QQuickItem *at = item; at && path.size() < 4; at = at->parentItem())
        path.prepend(at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                                : at->objectName());
    return path.join(QLatin1Char('/'));
}

// The text field inside an editable drop-down is the drop-down's, which carries the name.
bool isEditorOfItsParent(const QQuickItem *item)
{
    const QQuickItem *parent = item->parentItem();
    return parent && (parent->inherits("QQuickComboBox") || parent->inherits("QQuickSpinBox"))
           && parent->property("contentItem").value<QQuickItem *>() == item;
}

// Every shown interactive item under `root` whose accessible name is empty.
void collectUnnamed(QQuickItem *root, QStringList &unnamed)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (isInteractive(child) && !isEditorOfItsParent(child)) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(child);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << describe(child);
        }
        collectUnnamed(child, unnamed);
    }
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }

    // Fails naming every control now shown without an accessible name; `where` says what was open.
    void checkNamed(const char *where)
    {
        QStringList unnamed;
        // A list makes its entries over a few frames; one still being made has no name yet.
        QTest::qWaitFor([&] {
            unnamed.clear();
            collectUnnamed(scene().window()->contentItem(), unnamed);
            return unnamed.isEmpty();
        }, 2000);
        for (const QString &control : unnamed)
            qWarning("%s: no accessible name: %s", where, qPrintable(control));
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("%1: no accessible name: %2")
                                                      .arg(QLatin1String(where), unnamed.join(QStringLiteral(", ")))));
    }

    QQuickItem *frame() const { return m_scene->item("focusFrame"); }

    // The frame shows round the focused item, and its border is drawn on screen in its colour.
    void checkFramed(QQuickItem *expected)
    {
        QVERIFY(expected);
        QTRY_COMPARE(frame()->property("target").value<QQuickItem *>(), expected);
        QVERIFY(frame()->isVisible());
        const QRectF target = expected->mapRectToScene(QRectF(0, 0, expected->width(), expected->height()));
        // Round the target, as far as the window goes.
        const QRectF window(QPointF(0, 0), scene().window()->size());
        QTRY_VERIFY(frame()->mapRectToScene(QRectF(0, 0, frame()->width(), frame()->height())).contains(target & window));
        // The middle of each side is drawn in the frame's colour.
        const QImage shot = scene().window()->grabWindow();
        const qreal ratio = scene().window()->effectiveDevicePixelRatio();
        const qreal w = frame()->width(), h = frame()->height();
        int drawn = 0;
        for (const QPointF side : {QPointF(1, h / 2), QPointF(w - 1, h / 2), QPointF(w / 2, 1), QPointF(w / 2, h - 1)}) {
            const QPoint pixel = (frame()->mapToScene(side) * ratio).toPoint();
            QVERIFY(shot.rect().contains(pixel));
            QCOMPARE(shot.pixelColor(pixel), frameColour);
            ++drawn;
        }
        QCOMPARE(drawn, 4);
    }

private slots:
    void initTestCase()
    {
        // Controls give their names to the accessibility layer only once it is active, as
        // when a screen reader runs.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        PlatformServices services;
        services.preferences = &m_prefs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        QVERIFY(frame());
    }
    void cleanup() { m_scene.reset(); }

    void everyControlHasAName()
    {
        state().callback(request(kind::relay));
        state().callback(request(kind::wifiLed));
        QTRY_VERIFY(scene().entry(1));
        checkNamed("main screen");

        scene().click(scene().item("serialComAction"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));
        checkNamed("drawer");
        scene().click(scene().shown("deviceIcon"));
        QObject *deviceIconMenu = scene().object("deviceIconMenu");
        QVERIFY(MainScene::waitOpened(deviceIconMenu));
        checkNamed("device icon menu");
        QMetaObject::invokeMethod(deviceIconMenu, "close");
        QVERIFY(MainScene::waitClosed(deviceIconMenu));
        scene().click(scene().shown("deviceHistoryButton"));
        QObject *history = scene().object("deviceHistoryView");
        QVERIFY(MainScene::waitOpened(history));
        checkNamed("device history");
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(history));
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(scene().object("deviceDrawer")));

        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        checkNamed("pin editor");
        QQuickItem *box = MainScene::itemIn(scene().pinRow("Input type"), "selectorsBox");
        scene().click(box);
        QObject *menu = box->findChild<QObject *>("selectorsMenu");
        QVERIFY(MainScene::waitOpened(menu));
        checkNamed("pin options");
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(menu));
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));

        QQuickItem *card = MainScene::itemIn(scene().entry(0), "configcard");
        scene().click(MainScene::itemIn(card, "nameButton"));
        QObject *nameDialog = scene().object("nameDialog");
        QVERIFY(MainScene::waitOpened(nameDialog));
        checkNamed("name dialog");
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(nameDialog));

        scene().click(MainScene::itemIn(card, "cardIcon"));
        QObject *iconMenu = scene().object("itemIconMenu");
        QVERIFY(MainScene::waitOpened(iconMenu));
        checkNamed("icon menu");
        QMetaObject::invokeMethod(iconMenu, "close");
        QVERIFY(MainScene::waitClosed(iconMenu));

        QVERIFY(scene().longPress(scene().entry(0), [this] { return scene().shown("removeButton") != nullptr; }));
        checkNamed("remove prompt");
        QObject *prompt = scene().object("removePrompt");
        QMetaObject::invokeMethod(prompt, "close");
        QVERIFY(MainScene::waitClosed(prompt));

        emit state().errorDialog("Device Not Connected!");
        QTRY_VERIFY(scene().shown("okButton"));
        checkNamed("error dialog");
    }

    // Tab moves a frame from control to control, the item list's entries included, and it is
    // drawn; a click on a button shows none, a click into a text field does.
    void keyboardFocusIsFramed()
    {
        state().callback(request(kind::relay));
        QTRY_VERIFY(scene().entry(0));
        QVERIFY(!frame()->isVisible());
        QSet<QQuickItem *> visited;
        bool entryVisited = false;
        for (int press = 0; press < 40 && !entryVisited; ++press) {
            scene().key(Qt::Key_Tab);
            QQuickItem *focused = scene().window()->activeFocusItem();
            QVERIFY(focused);
            checkFramed(focused);
            visited.insert(focused);
            entryVisited = focused == scene().entry(0);
        }
        QVERIFY2(entryVisited, "Tab never reached the item list's entry");
        QVERIFY(visited.size() > 3);

        // Return on the entry does what a tap does.
        scene().key(Qt::Key_Return);
        QObject *sheet = scene().object("pinEditor");
        QVERIFY(MainScene::waitOpened(sheet));
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));

        scene().click(scene().item("uploadButton"));
        QTRY_VERIFY(!frame()->isVisible());
    }

    // Above a dialog, and on the highlighted option of a menu moved by the arrow keys.
    void focusInDialogsAndMenusIsFramed()
    {
        state().callback(request(kind::relay));
        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        scene().key(Qt::Key_Tab);
        QQuickItem *focused = scene().window()->activeFocusItem();
        QVERIFY(focused && focused->objectName() == QLatin1String("selectorsBox"));
        checkFramed(focused);
        scene().key(Qt::Key_Space);
        QObject *menu = focused->findChild<QObject *>("selectorsMenu");
        QVERIFY(MainScene::waitOpened(menu));
        scene().key(Qt::Key_Down);
        QQuickItem *option = scene().shown("option_1");
        QVERIFY(option && option->property("highlighted").toBool());
        checkFramed(option);
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(menu));
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));

        QVERIFY(scene().openDeviceHistory());
        // The search field has the focus as the view opens.
        checkFramed(scene().shown("historySearchField"));
        scene().key(Qt::Key_Tab);
        checkFramed(scene().window()->activeFocusItem());
    }
};

QTEST_MAIN(TestAccess)
#include "test_access.moc"
