/*
 * Drives the real main window for tests. The constructor builds the state and the engine, loads
 * the QML and keeps the window only once it is exposed and the links have started. Lookups go
 * through the visible item tree by objectName, and the moves turn an item's place into scene
 * coordinates and send mouse, wheel or key events to the window. The openers chain both: find,
 * click, wait for the popup, then hand out an object from it. Moves need a scene that is ready.
 */
#include "mainscene.h"

#include "productionlinemodel.h"
#include "windowsetup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>

MainScene::MainScene(PlatformServices services)
    : m_state(std::make_unique<ConfigState>(services))
{
    // The style and the frame timing are the program's; both are set before the first scene.
    static const bool styled = [] {
        drawChangesPromptly();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    // The instance is set before the QML loads, so a lookup of it during loading already finds
    // this scene's state.
    ConfigState::setInstance(m_state.get());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/DazUvezer/qml/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!window)
        return;
    showMainWindow(window);
    // The port list and the credential store start once the first frame is drawn.
    if (QTest::qWaitForWindowExposed(window) && QTest::qWaitFor([this] { return m_state->linksStarted(); }))
        m_window = window;
}

MainScene::~MainScene()
{
    // The order matters: the engine goes first, while the state its QML objects may still use is
    // alive. The instance is cleared next, so that it does not point at a state already deleted.
    // The window goes with the engine's root objects.
    m_engine.reset();
    ConfigState::setInstance(nullptr);
    m_state.reset();
}

QQuickItem *MainScene::itemIn(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // Depth first, in the order of the children; `root` itself is not compared. A hidden child is
    // passed over with its whole subtree, so an item inside a closed page is not found even if its
    // own flag is on.
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemIn(child, name))
            return found;
    }
    return nullptr;
}

QObject *MainScene::object(const QString &name) const
{
    if (!m_window)
        return nullptr;
    if (QQuickItem *shown = itemIn(m_window->contentItem(), name))
        return shown;
    return m_window->findChild<QObject *>(name);
}

QQuickItem *MainScene::item(const QString &name) const
{
    return qobject_cast<QQuickItem *>(object(name));
}

QQuickItem *MainScene::shown(const QString &name) const
{
    return m_window ? itemIn(m_window->contentItem(), name) : nullptr;
}

// The list makes only the entries in view, when it lays itself out for the next frame: the
// entry is scrolled into view and the list laid out now, as a user scrolling to it would see.
QQuickItem *MainScene::entry(int index) const
{
    // The list is moved only for an index it has: with a count of 3, that is 0 to 2. For another
    // index the lookup below runs on the list as it stands.
    if (QObject *list = object(QStringLiteral("itemList"));
        list && index >= 0 && index < list->property("count").toInt()) {
        constexpr int contain = 4; // ListView.Contain
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, contain));
        QMetaObject::invokeMethod(list, "forceLayout");
    }
    return item(QStringLiteral("itemEntry_%1").arg(index));
}

bool MainScene::waitOpened(QObject *popup)
{
    return popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); });
}

bool MainScene::waitClosed(QObject *popup)
{
    return popup && QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); });
}

void MainScene::click(QQuickItem *item, QPointF offset)
{
    // QVERIFY marks the test failed and leaves this method only; the caller runs on, so the
    // openers still check what they wait for.
    QVERIFY(item);
    // A negative x asks for the middle, whatever y is: an item of 200 by 40 is clicked at (100,
    // 20) of its own coordinates.
    const QPointF local = offset.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : offset;
    clickAt(item->mapToScene(local));
}

void MainScene::clickAt(QPointF scenePoint)
{
    QTest::mouseClick(m_window, Qt::LeftButton, {}, scenePoint.toPoint());
}

bool MainScene::longPress(QQuickItem *item, const std::function<bool()> &until)
{
    if (!item)
        return false;
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, at);
    // The wait ends with the condition or its default timeout. The release follows in both cases,
    // so that the next move does not start with the button still down.
    const bool held = QTest::qWaitFor(until);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
    return held;
}

void MainScene::wheel(QQuickItem *item, int notches)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A mouse wheel: whole notches of 120, no pixel delta, no scroll phase.
    QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Flickable times the turns against each other, as a real wheel's would be.
    static QElapsedTimer clock;
    // One clock serves all scenes and is not restarted, so the stamps do not go back: a turn 50 ms
    // after the first is stamped about 1050.
    if (!clock.isValid())
        clock.start();
    event.setTimestamp(static_cast<quint64>(1000 + clock.elapsed()));
    QGuiApplication::sendEvent(m_window, &event);
}

void MainScene::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void MainScene::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, Qt::Key(key), modifiers);
}

QObject *MainScene::openPinEditorOn(int index)
{
    click(entry(index));
    QObject *sheet = object("pinEditor");
    return waitOpened(sheet) ? sheet : nullptr;
}

QObject *MainScene::openDeviceHistory()
{
    click(item("serialComAction"));
    if (!waitOpened(object("deviceDrawer")))
        return nullptr;
    // The button is looked up as a shown item, without the fallback to hidden objects, because a
    // click needs a place on screen.
    click(shown("deviceHistoryButton"));
    QObject *view = object("deviceHistoryView");
    return waitOpened(view) ? view : nullptr;
}

ProductionLineModel *MainScene::openProductionLine()
{
    click(item("serialComAction"));
    if (!waitOpened(object("deviceDrawer")))
        return nullptr;
    // Checked here before the click, so a missing button gives null to the caller instead of a
    // failure inside the click.
    QQuickItem *button = shown("productionLineButton");
    if (!button)
        return nullptr;
    click(button);
    QObject *view = object("productionLineView");
    if (!view || !waitOpened(view))
        return nullptr;
    return qobject_cast<ProductionLineModel *>(object("productionLineModel"));
}

QQuickItem *MainScene::pinRow(const QString &label) const
{
    // Rows are numbered from 0 without gaps: the first number with no item ends the search, and
    // the first row with the label wins.
    for (int i = 0; QQuickItem *row = item(QStringLiteral("pinRow_%1").arg(i)); ++i) {
        if (row->property("label").toString() == label)
            return row;
    }
    return nullptr;
}
