#include "configstate.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensWithMinimumSize()
    {
        QQuickStyle::setStyle("Material");
        ConfigState state;
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->minimumSize(), QSize(1000, 800));
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
