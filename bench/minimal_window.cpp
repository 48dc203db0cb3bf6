// The floor of the start-up figures: the smallest Qt Quick window this build makes, one
// Rectangle in a window of the main window's least size. With --material it is instead the
// smallest window of the controls the program draws with: a Material window with a tool bar
// and one button, drawn as the program draws them. With --screenshot FILE it writes its
// first complete frame the way the program does and exits.
#include "raisedcontrols.h"
#include "screenshot.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (QGuiApplication::arguments().contains(QStringLiteral("--material"))) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                        "ApplicationWindow { width: 1000; height: 800; visible: true\n"
                        "  header: ToolBar { ToolButton { text: \"Menu\" } }\n"
                        "  Button { anchors.centerIn: parent; text: \"Upload\" } }\n");
    } else {
        engine.loadData("import QtQuick\n"
                        "Window { width: 1000; height: 800; visible: true\n"
                        "  Rectangle { anchors.fill: parent; color: \"#ff9800\" } }\n");
    }
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Drawn as the program draws its controls, also under the software renderer.
    keepRaisedControlsDrawn(window);
    const QString path = screenshotPath(QGuiApplication::arguments());
    if (!path.isEmpty())
        saveFirstFrame(window, path, [path](bool written) {
            if (!written)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            QCoreApplication::exit(written ? 0 : 1);
        });
    return app.exec();
}
