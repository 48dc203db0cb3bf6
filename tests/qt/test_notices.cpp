#include "configstate.h"
#include "mainscene.h"
#include "noticequeue.h"
#include "scenecleanup.h"
#include "windowsetup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestNotices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QQuickStyle::setStyle("Material"); }
    void cleanupTestCase() { flushReleasedSceneTextures(); }

    void showsFourSecondsByDefault()
    {
        NoticeQueue queue;
        QCOMPARE(queue.duration(), 4000);
        QCOMPARE(queue.remainingTime(), -1);
        QVERIFY(!queue.showing());
    }

    // Each notice takes its turn in the order raised; ending one early brings the next.
    void queuesInOrder()
    {
        NoticeQueue queue;
        queue.setDuration(60 * 60 * 1000); // only dismiss() moves the queue here
        queue.push("Saved");
        queue.push("Loaded");
        queue.push("Exported");
        QVERIFY(queue.showing());
        QCOMPARE(queue.current(), QString("Saved"));
        QCOMPARE(queue.waiting(), 2);

        const QStringList expected{"Loaded", "Exported", ""};
        for (const QString &next : expected) {
            queue.dismiss();
            QCOMPARE(queue.current(), next);
        }
        QVERIFY(!queue.showing());
        QCOMPARE(queue.waiting(), 0);
        queue.dismiss(); // nothing shown: nothing happens
        QVERIFY(!queue.showing());
    }

    // An action goes to the notice raised last, shown or waiting, and only to it.
    void actionGoesToTheLastNotice()
    {
        NoticeQueue queue;
        queue.setDuration(60 * 60 * 1000);
        queue.addActionToLast("Undo", 1); // nothing raised yet: nothing to attach to
        QVERIFY(!queue.showing());
        queue.push("Removed item 1");
        queue.addActionToLast("Undo", 2);
        QCOMPARE(queue.currentAction(), QString("Undo"));
        QCOMPARE(queue.currentTag(), 2);
        queue.push("Saved");
        queue.push("Removed item 2");
        queue.addActionToLast("Undo", 3);
        QCOMPARE(queue.currentTag(), 2);

        const QList<std::pair<QString, int>> expected{{"", 0}, {"Undo", 3}, {"", 0}};
        for (const auto &[action, tag] : expected) {
            queue.dismiss();
            QCOMPARE(queue.currentAction(), action);
            QCOMPARE(queue.currentTag(), tag);
        }
    }

    // A notice with Undo stays long enough to reach its button: 8 s at least, and longer than
    // a plain one; a notice given its action while shown gets that time from then on, one
    // waiting gets it when its turn comes.
    void aNoticeWithAnActionStaysLonger()
    {
        NoticeQueue queue;
        QVERIFY(queue.actionDuration() >= 8000);
        QVERIFY(queue.actionDuration() > queue.duration());
        // The timer may round its time by a few percent: the two stay far apart.
        queue.push("Saved");
        QVERIFY(queue.remainingTime() < 8000 - 1000);
        queue.addActionToLast("Undo", 1);
        // Only what runs between the two calls has passed: far less than the margin.
        QVERIFY(queue.remainingTime() > 8000 - 1000);

        queue.push("Exported");
        queue.push("Removed item 1");
        queue.addActionToLast("Undo", 2);
        queue.dismiss();
        QCOMPARE(queue.current(), QString("Exported"));
        QVERIFY(queue.remainingTime() < 8000 - 1000);
        queue.dismiss();
        QCOMPARE(queue.currentAction(), QString("Undo"));
        QVERIFY(queue.remainingTime() > 8000 - 1000);
    }

    // While the pointer rests on it a notice does not go, however short its time; once the
    // pointer has left it, it stays a moment more, then goes.
    void aHeldNoticeStays()
    {
        NoticeQueue queue;
        queue.setDuration(1);
        queue.push("Saved");
        queue.setHeld(true);
        QCOMPARE(queue.remainingTime(), -1);
        // A notice raised while the pointer is on the bar waits for it too.
        queue.dismiss();
        queue.push("Loaded");
        QCOMPARE(queue.remainingTime(), -1);
        QTest::qWait(20);
        QVERIFY(queue.showing());
        QCOMPARE(queue.current(), QString("Loaded"));

        queue.setHeld(false);
        QVERIFY(queue.remainingTime() > NoticeQueue::afterHeld - 1000);
        QTRY_VERIFY(!queue.showing());
    }

    void expiresOneAfterAnother()
    {
        NoticeQueue queue;
        queue.setDuration(5);
        QStringList shown;
        connect(&queue, &NoticeQueue::queueChanged, this, [&] {
            if (shown.isEmpty() || shown.last() != queue.current())
                shown.append(queue.current());
        });
        queue.push("first");
        queue.push("second");
        QTRY_VERIFY(!queue.showing());
        // Each had its turn, in order, and then the bar went away.
        QCOMPARE(shown, QStringList({"first", "second", ""}));
    }

    // A notice raised through ConfigState appears at the bottom of the real window, and a
    // swipe down sends it away.
    void showsInTheWindowAndSwipesAway()
    {
        ConfigState state;
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        showMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *queue = window->findChild<NoticeQueue *>("noticeQueue");
        auto *bar = window->findChild<QQuickItem *>("noticeBar");
        auto *text = window->findChild<QQuickItem *>("noticeText");
        QVERIFY(queue && bar && text);
        // Start-up may have raised its own notices (no credential store here): clear them.
        while (queue->showing())
            queue->dismiss();
        QVERIFY(!bar->isVisible());

        emit state.notice("Widget file saved");
        emit state.notice("Second notice");
        QVERIFY(bar->isVisible());
        QCOMPARE(text->property("text").toString(), QString("Widget file saved"));
        QCOMPARE(bar->mapToScene(QPointF(0, bar->height())).y(), qreal(window->height()));

        // From the top edge of the bar down to the bottom of the window.
        QPoint at = bar->mapToScene(QPointF(bar->width() / 2, 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        while (at.y() + 5 < window->height()) {
            at.ry() += 5;
            QTest::mouseMove(window, at);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCOMPARE(text->property("text").toString(), QString("Second notice"));
    }

    // No button moves when a notice comes or goes: the bar ends left of the Upload button,
    // which stays where it was, and the pointer resting on the bar keeps the notice.
    void theUploadButtonStaysAndTheHoveredNoticeToo()
    {
        MainScene scene;
        QVERIFY(scene.ready());
        QQuickWindow *window = scene.window();
        auto *queue = qobject_cast<NoticeQueue *>(scene.object("noticeQueue"));
        QQuickItem *bar = scene.item("noticeBar");
        QQuickItem *upload = scene.item("uploadButton");
        QVERIFY(queue && bar && upload);
        while (queue->showing())
            queue->dismiss();
        const auto where = [upload] { return upload->mapRectToScene(upload->boundingRect()); };
        const QRectF alone = where();

        queue->setDuration(60 * 60 * 1000);
        emit scene.state().notice("Removed item 2 \"Switch\"");
        queue->addActionToLast("Undo", 1);
        QTRY_VERIFY(bar->isVisible() && bar->height() > 0);
        QCOMPARE(where(), alone);
        const QRectF barRect = bar->mapRectToScene(bar->boundingRect());
        QVERIFY(barRect.right() <= alone.left());
        QCOMPARE(barRect.bottom(), qreal(window->height()));

        // The pointer on the bar holds it; off the bar it goes on.
        QTest::mouseMove(window, barRect.center().toPoint());
        QTRY_VERIFY(queue->held());
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 3));
        QTRY_VERIFY(!queue->held());

        queue->dismiss();
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(where(), alone);
    }
};

QTEST_MAIN(TestNotices)
#include "test_notices.moc"
