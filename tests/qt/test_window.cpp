/*
 * Checks how the main window is prepared, shown and placed, and how a screenshot path is read from
 * the arguments. The window tests load QML into an engine or build a bare window, pass it to
 * showMainWindow and, once it is exposed, examine its state, flags, position or pixels. Tests that
 * load Main.qml install a ConfigState instance first, because the QML works with it from the
 * moment it loads. Placement, screen choice and argument reading are also tested as plain
 * functions, without opening a window.
 */
#include "configstate.h"
#include "fakepreferencestore.h"
#include "scenecleanup.h"
#include "screenshot.h"
#include "windowsetup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// A statically linked QML module is pulled into the program only when something refers to its
// plugin. Without this line the linker may drop it, and Main.qml with it.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    // The style must be chosen before any QML that imports Qt Quick Controls is loaded; later
    // calls have no effect.
    void initTestCase() { QQuickStyle::setStyle("Material"); }
    void cleanupTestCase() { flushReleasedSceneTextures(); }

    void mainWindowOpensWithItsRequirements()
    {
        // Declared before the engine so that it is destroyed after it: the QML objects must not
        // outlive the state they use.
        ConfigState state;
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
        // A failed load leaves the list empty, so this check also guards the call to first()
        // below.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QString("DAZ Uvezer"));
        // The program shows the window itself, once the requirements are applied.
        QVERIFY(!window->isVisible());

        showMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->minimumSize(), QSize(1000, 800));
        QCOMPARE(window->windowStates(), Qt::WindowNoState);
        QCOMPARE(window->color(), QColor(Qt::transparent));
        // Compares the whole type field. Other types such as Qt::Tool contain the Qt::Window bit,
        // so testing that bit alone would accept them as well.
        QCOMPARE(window->flags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(!(window->flags() & Qt::FramelessWindowHint));
        QVERIFY(window->flags() & Qt::WindowMinMaxButtonsHint);
        QVERIFY(window->flags() & Qt::WindowCloseButtonHint);
    }

    // The main screen reads the saved work while the window is still being prepared.
    void startupWorkDoesNotWaitForTheWindow()
    {
        // The store, the state and the engine are declared in order of dependence, so each is
        // destroyed before what it uses.
        FakePreferenceStore preferences;
        preferences.values.insert("server", "devices.example.test");
        PlatformServices services;
        services.preferences = &preferences;
        ConfigState state(services);
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        // showMainWindow has not been called and no event loop has run here, so the setting must
        // have been read during the load itself.
        QCOMPARE(state.server(), QString("devices.example.test"));
    }

    void leavesStartingState_data()
    {
        QTest::addColumn<Qt::WindowState>("startState");
        QTest::newRow("minimised") << Qt::WindowMinimized;
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("full-screen") << Qt::WindowFullScreen;
    }

    void leavesStartingState()
    {
        QFETCH(Qt::WindowState, startState);
        QQuickWindow window;
        window.resize(1100, 850);
        // Starts from a frameless tool window, so the checks below show that the type and frame
        // are really replaced and were not right already.
        window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.setWindowState(startState);

        showMainWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowStates(), Qt::WindowNoState);
        QCOMPARE(window.size(), QSize(1100, 850));
        QCOMPARE(window.flags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(!(window.flags() & Qt::FramelessWindowHint));

        // Centred, at its size, in the work area of the screen it opened on.
        const QRect area = window.screen()->availableGeometry();
        // The frame includes the title bar and borders, so the window is centred as the user sees
        // it and not by its content alone.
        const QRect frame = window.frameGeometry();
        QCOMPARE(frame.topLeft(), centredFramePosition(frame.size(), area));
    }

    // The raised Material controls draw through a shader effect that Qt's software renderer
    // (offscreen here, and Qt's fallback without a GPU) cannot draw: without help the tool
    // bar and a coloured button lose their whole background, not only their shadow. A control
    // enabled again remakes its layer; it must come back drawn too.
    void raisedControlsKeepTheirColours()
    {
        QQmlApplicationEngine engine;
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                        "ApplicationWindow { width: 300; height: 200\n"
                        "  Material.primary: \"#0000ff\"\n"
                        "  header: ToolBar {}\n"
                        "  Button { objectName: \"button\"; x: 50; y: 50; width: 200; height: 60\n"
                        "    Material.background: \"#00ff00\" } }\n");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        showMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *button = window->findChild<QQuickItem *>("button");
        QVERIFY(button);
        const QPoint inBar(10, 10);
        // Left of the button's text, inside its background.
        const QPoint inButton = button->mapToScene(QPointF(12, 30)).toPoint();

        QImage frame = window->grabWindow();
        QCOMPARE(frame.pixelColor(inBar), QColor("#0000ff"));
        QCOMPARE(frame.pixelColor(inButton), QColor("#00ff00"));

        button->setEnabled(false);
        // The colour must really change while disabled; otherwise the last check would pass
        // without anything having been drawn anew.
        QCOMPARE_NE(window->grabWindow().pixelColor(inButton), QColor("#00ff00"));
        button->setEnabled(true);
        frame = window->grabWindow();
        QCOMPARE(frame.pixelColor(inButton), QColor("#00ff00"));
    }

    void centresInWorkArea_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("topLeft");
        // Half of the space left over on each axis: (1920 - 1000) / 2 = 460 and (1040 - 800) / 2 =
        // 120.
        QTest::newRow("primary screen") << QSize(1000, 800) << QRect(0, 0, 1920, 1040) << QPoint(460, 120);
        // The origin of the area is added to the half: 1920 + (2560 - 1000) / 2 = 2700. Leaving it
        // out would put the window on the primary screen.
        QTest::newRow("second screen on the right") << QSize(1000, 800) << QRect(1920, 0, 2560, 1400)
                                                    << QPoint(2700, 300);
        // Here the origin counts vertically: 32 + (1168 - 900) / 2 = 166.
        QTest::newRow("work area below a top panel") << QSize(1200, 900) << QRect(0, 32, 1600, 1168)
                                                     << QPoint(200, 166);
        // Coordinates may be negative: -1280 + (1280 - 1000) / 2 = -1140, which must not be
        // clamped to 0.
        QTest::newRow("screen left of the primary") << QSize(1000, 800) << QRect(-1280, 0, 1280, 1024)
                                                    << QPoint(-1140, 112);
        // Too large for the area: the title bar stays reachable.
        QTest::newRow("larger than the area") << QSize(1000, 800) << QRect(0, 24, 800, 576) << QPoint(0, 24);
    }

    void centresInWorkArea()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, workArea);
        QFETCH(QPoint, topLeft);
        QCOMPARE(centredFramePosition(frame, workArea), topLeft);
    }

    void picksTheScreenUnderThePointer()
    {
        // The centre of the primary screen is taken at run time, so the test does not depend on
        // the size or number of screens.
        QScreen *primary = QGuiApplication::primaryScreen();
        QCOMPARE(screenAt(primary->geometry().center()), primary);
        // Far away from every screen: the primary one.
        QCOMPARE(screenAt(QPoint(-100000, -100000)), primary);
    }

    void readsTheScreenshotArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QStringList{"daz-uvezer"} << QString();
        QTest::newRow("screenshot") << QStringList{"daz-uvezer", "--screenshot", "out.png"} << "out.png";
        QTest::newRow("among others") << QStringList{"daz-uvezer", "-x", "--screenshot", "/tmp/a b.png", "y"}
                                      << "/tmp/a b.png";
        // The flag as last argument has no value to read; the result is the same empty path as
        // without the flag, and nothing past the end of the list may be touched.
        QTest::newRow("without a file") << QStringList{"daz-uvezer", "--screenshot"} << QString();
    }

    void readsTheScreenshotArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        QCOMPARE(screenshotPath(arguments), path);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
