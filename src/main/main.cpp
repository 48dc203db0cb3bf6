#include "configstate.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("DAZ Uvezer");
    QGuiApplication::setOrganizationName("DAZ");
    QQuickStyle::setStyle("Material");

    ConfigState state;
    ConfigState::setInstance(&state);

    QQmlApplicationEngine engine;
    engine.load(QUrl("qrc:/qt/qml/DazUvezer/qml/Main.qml"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
