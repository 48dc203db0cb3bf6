// How long the main screen takes to draw the item list: the first build with N items, a
// rebuild after one item changed, and a redraw for another field (which leaves the list).
// Prints figures; never fails on time.
#include "addpin.h"
#include "configstate.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <iterator>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

constexpr int kinds[] = {2, 22, 4, 0, 1, 5, 11, 16, 13, 7, 6, 9, 10, 17, 19, 20, 21, 23, 24, 25, 3};

// Runs the event loop until the window has drawn what changed.
double drawnAfter(QQuickWindow *window, const std::function<void()> &change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    QCoreApplication::processEvents();
    window->grabWindow(); // forces polish, sync and a frame
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    for (int count : {18, 60}) {
        ConfigState state;
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/DazUvezer/qml/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return 1;
        window->show();
        window->grabWindow();

        const double first = drawnAfter(window, [&] {
            for (int i = 0; i < count; ++i)
                state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kinds[i % std::size(kinds)]))));
        });
        const double oneChanged = drawnAfter(window, [&] { state.Callback(QStringLiteral("0201050d01c800"), 0); });
        const double otherField = drawnAfter(window, [&] { state.setOnlinemode(false); });
        std::printf("item list of %d: adding one by one %.1f ms, one item changed %.1f ms, "
                    "another field changed %.1f ms\n",
                    count, first, oneChanged, otherField);
        ConfigState::setInstance(nullptr);
    }
    return 0;
}
