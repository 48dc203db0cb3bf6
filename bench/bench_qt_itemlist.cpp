// How long the main screen takes to draw the item list, each time to the end of the frame
// that shows the change: the first build with N items, then (median of several) one item
// changed, one item added, and a redraw for another field (which leaves the list); and how
// much longer the parts made on first use take to open the first time than the second.
// Prints figures; never fails on time.
#include "addpin.h"
#include "configstate.h"
#include "raisedcontrols.h"
#include "windowsetup.h"

#include "benchframes.h"
#include "benchruns.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

constexpr int kinds[] = {2, 22, 4, 0, 1, 5, 11, 16, 13, 7, 6, 9, 10, 17, 19, 20, 21, 23, 24, 25, 3};

// From the change to the end of the first frame that shows it, as the window draws it on
// its own (a forced grab would draw one more frame). A change that needs no redraw still
// has its frame timed.
double drawnAfter(QQuickWindow *window, const std::function<void()> &change)
{
    QElapsedTimer clock;
    Wait drawn;
    FrameStamp frame(window, clock, drawn);
    clock.start();
    frame.arm();
    change();
    window->update();
    if (!drawn.run(10000))
        std::fprintf(stderr, "no frame came within 10 s\n");
    return double(frame.ns()) / 1e6;
}

double medianOf(int runs, const std::function<double(int)> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run(i));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QObject *named(QQuickWindow *window, const char *name)
{
    return window->findChild<QObject *>(QLatin1String(name));
}

// The parts made on first use: the first opening (which makes the part) against the
// second, each to its first frame. Prints the time of both.
void firstUses(QQuickWindow *window)
{
    struct Part {
        const char *what;
        const char *popup;
        std::function<void()> open;
    };
    QObject *config = named(window, "config");
    QObject *list = named(window, "itemList");
    const Part parts[] = {
        {"drawer", "deviceDrawer", [config] { QMetaObject::invokeMethod(config, "openDrawer"); }},
        {"pin editor", "pinEditor",
         [list] {
             QMetaObject::invokeMethod(list, "editPin", Q_ARG(int, 0), Q_ARG(QString, QStringLiteral("0201050d00c800")),
                                       Q_ARG(QString, QStringLiteral("ESP8266")));
         }},
        {"remove prompt", "removePrompt", [list] { QMetaObject::invokeMethod(list, "offerRemoval", Q_ARG(int, 0)); }},
    };
    for (const Part &part : parts) {
        double times[2] = {};
        for (double &time : times) {
            time = drawnAfter(window, part.open);
            if (QObject *popup = named(window, part.popup))
                popup->setProperty("visible", false);
            drawnAfter(window, [] {});
        }
        std::printf("%s: first opening %.1f ms, second %.1f ms (to the first frame)\n", part.what, times[0], times[1]);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    drawChangesPromptly(); // as the program does
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const int runs = benchRuns(101) | 1;
    for (int count : {18, 60, 100}) {
        ConfigState state;
        ConfigState::setInstance(&state);
        QQmlApplicationEngine engine;
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/DazUvezer/qml/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return 1;
        keepRaisedControlsDrawn(window); // as the program does
        window->show();
        drawnAfter(window, [] {});
        const auto add = [&](int i) {
            state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kinds[i % std::size(kinds)]))));
        };

        const double first = drawnAfter(window, [&] {
            for (int i = 0; i < count; ++i)
                add(i);
        });
        // Alternates the pin of the first relay, so every run is a change.
        const double oneChanged = medianOf(runs, [&](int run) {
            return drawnAfter(window, [&] {
                state.Callback(run % 2 ? QStringLiteral("0201050d00c800") : QStringLiteral("0201050d01c800"), 0);
            });
        });
        const double otherField = medianOf(runs, [&](int run) {
            return drawnAfter(window, [&] { state.setOnlinemode(run % 2); });
        });
        // Added at the end and taken away again, so the list keeps its length.
        const double oneAdded = medianOf(runs, [&](int run) {
            const double ms = drawnAfter(window, [&] { add(run); });
            state.removeItem(count);
            drawnAfter(window, [] {});
            return ms;
        });
        std::printf("item list of %d: adding one by one %.1f ms; median of %d: one item changed %.2f ms, "
                    "one item added %.2f ms, another field changed %.2f ms\n",
                    count, first, runs, oneChanged, oneAdded, otherField);
        if (count == 18)
            firstUses(window);
        ConfigState::setInstance(nullptr);
    }
    return 0;
}
