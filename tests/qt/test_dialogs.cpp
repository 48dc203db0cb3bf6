/*
 * Loads the application's main window once and checks its completion and error dialogs by emitting
 * ConfigState's signals, then reading or clicking what appears. The signals reach the QML dialog
 * stack, which the cases follow through its count and its topmost dialog. State, engine and window
 * are shared by the cases, so whatever a case leaves open is closed before the next one starts. A
 * dialog must have finished opening before it is clicked, and closing is waited for, as the count
 * may drop later than the signal or click.
 */
#include "configstate.h"
#include "scenecleanup.h"
#include "windowsetup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

// The completion and error dialogs in the real scene, raised through ConfigState's signals.
class TestDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConfigState> state;
    // Declared after the state so that it is destroyed before it, even if the explicit teardown is
    // not reached. The window and the stack below belong to the engine's objects and are dangling
    // once it is reset.
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QObject *stack = nullptr;

    int openCount() const { return stack->property("count").toInt(); }
    // Null when the stack has no dialog on top.
    QObject *topmost() const { return stack->property("topmost").value<QObject *>(); }

    // Waits until the dialog on top has finished opening, so it takes clicks.
    QObject *waitForTopmostOpened()
    {
        // Null means either that nothing is open or that the dialog did not finish opening within
        // the wait, so callers check the result before using it.
        QObject *dialog = topmost();
        if (dialog && !QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }))
            return nullptr;
        return dialog;
    }

    void click(QQuickItem *item)
    {
        // The centre is worked out in the item's own coordinates and mapped to the scene's, which
        // the window's mouse events use: an item 80 by 40 is hit at its own (40, 20).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    // One scene for all cases; each case leaves no dialog behind.
    void initTestCase()
    {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded;
        // afterwards it can no longer be changed.
        QQuickStyle::setStyle("Material");
        state = std::make_unique<ConfigState>();
        ConfigState::setInstance(state.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
        // A failed load leaves no root object and returns no error, so this count is what catches
        // it before first() is called.
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        showMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        stack = window->findChild<QObject *>("dialogStack");
        QVERIFY(stack);
    }

    void cleanup()
    {
        // One dialog at a time, each waited for before the next signal. If the count does not
        // drop, the failed comparison leaves the function, so the loop cannot run forever.
        while (openCount() > 0) {
            const int before = openCount();
            emit state->closeTopmostDialog();
            QTRY_COMPARE(openCount(), before - 1);
        }
    }

    void cleanupTestCase()
    {
        // The QML objects use the state, so the engine goes first; the shared instance pointer is
        // cleared before the object it points to is deleted.
        engine.reset();
        ConfigState::setInstance(nullptr);
        state.reset();
        flushReleasedSceneTextures();
    }

    void okClosesTheTopmostOnly()
    {
        // The error comes first, so it lies under the completion dialog. Both are counted at once,
        // without a wait, as the signals are handled before emit returns.
        emit state->errorDialog("Device Not Connected!");
        emit state->completionDialog("Uploading Done!");
        QCOMPARE(openCount(), 2);
        QObject *top = waitForTopmostOpened();
        QVERIFY(top);
        QCOMPARE(top->objectName(), QString("completionDialog"));
        QCOMPARE(top->property("text").toString(), QString("Uploading Done!"));

        click(top->findChild<QQuickItem *>("okButton"));
        QTRY_COMPARE(openCount(), 1);
        QCOMPARE(topmost()->objectName(), QString("errorDialog"));
        QVERIFY(topmost()->property("visible").toBool());

        QObject *error = waitForTopmostOpened();
        QVERIFY(error);
        click(error->findChild<QQuickItem *>("okButton"));
        QTRY_COMPARE(openCount(), 0);
    }

    void clickOutsideClosesTheTopmostOnly()
    {
        emit state->errorDialog("first");
        emit state->errorDialog("second");
        QVERIFY(waitForTopmostOpened());
        // Five pixels in from the left and bottom edges, a spot the dialogs do not cover.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, window->height() - 5));
        QTRY_COMPARE(openCount(), 1);
        QCOMPARE(topmost()->property("text").toString(), QString("first"));
    }

    void programRemovesTheTopmost()
    {
        emit state->completionDialog("first");
        emit state->completionDialog("second");
        // Sent without waiting for the dialogs to finish opening: closing from the program must
        // work during that time too.
        emit state->closeTopmostDialog();
        QTRY_COMPARE(openCount(), 1);
        QCOMPARE(topmost()->property("text").toString(), QString("first"));
        emit state->closeTopmostDialog();
        QTRY_COMPARE(openCount(), 0);
        // Nothing open: nothing happens.
        emit state->closeTopmostDialog();
        QCOMPARE(openCount(), 0);
    }

    void titleStyleAndRule_data()
    {
        // Colours are written as alpha, red, green and blue, so both are fully opaque: a green at
        // 14 pixels for completion, a red at 18 for errors.
        QTest::addColumn<bool>("completion");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QRgb>("titleColour");
        QTest::addColumn<int>("titleSize");
        QTest::newRow("completion") << true << "completionDialog" << 0xFF008F0Fu << 14;
        QTest::newRow("error") << false << "errorDialog" << 0xFFFF5252u << 18;
    }

    void titleStyleAndRule()
    {
        QFETCH(bool, completion);
        QFETCH(QString, objectName);
        QFETCH(QRgb, titleColour);
        QFETCH(int, titleSize);
        if (completion)
            emit state->completionDialog("Uploading config Done !");
        else
            emit state->errorDialog("Unknown Error When Create Widget!");
        QObject *dialog = waitForTopmostOpened();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), objectName);
        auto *title = dialog->findChild<QQuickItem *>("dialogTitle");
        QVERIFY(title);
        QCOMPARE(title->property("color").value<QColor>().rgba(), titleColour);
        QCOMPARE(title->property("font").value<QFont>().pixelSize(), titleSize);
        QCOMPARE(title->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        // The rule follows the window's width, less 150: a window 800 wide would give 650.
        QCOMPARE(dialog->property("ruleWidth").toReal(), window->width() - 150.0);
        QCOMPARE(dialog->property("modal").toBool(), true);
    }

    // A long server answer wraps inside the dialog, which keeps inside the window and its one "Ok".
    void longTextWraps()
    {
        // The sentence has 43 characters with its final space, so twelve of them make 516, too
        // many for one line of the title.
        const QString answer = QString("The server could not register this device. ").repeated(12);
        emit state->errorDialog(answer);
        QObject *dialog = waitForTopmostOpened();
        QVERIFY(dialog);
        auto *title = dialog->findChild<QQuickItem *>("dialogTitle");
        QVERIFY(title->property("lineCount").toInt() > 1);
        QVERIFY(dialog->property("width").toReal() <= window->width());
        QCOMPARE(dialog->findChildren<QQuickItem *>("okButton").size(), 1);
        // Shown as written, not in the capitals Material gives buttons.
        auto *label = dialog->findChild<QQuickItem *>("okLabel");
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QString("Ok"));
        // Capitals set through the font would leave the text property at "Ok", so the font's own
        // setting is checked as well.
        QCOMPARE(label->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
