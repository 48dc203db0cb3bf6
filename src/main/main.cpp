#include "configstate.h"
#include "diagnosticlog.h"
#include "fontmaneger.h"
#include "platformadapters.h"
#include "scenecleanup.h"
#include "screenshot.h"
#include "screenshotdemo.h"
#include "simulateoption.h"
#include "simulation.h"
#include "stopsignals.h"
#include "tlslibrary.h"
#include "windowsetup.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int at = 0; at < argc; ++at)
        arguments << QString::fromLocal8Bit(argv[at]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the toolkit starts, so that a wrong count is told without a display too.
    const QStringList arguments = argumentsOf(argc, argv);
    const SimulateOption simulate = simulateOption(arguments);
    if (!simulate.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(simulate.error));
        return 2;
    }
    if (simulate.boards > 0 && demoView(arguments)) {
        std::fprintf(stderr, "--demo stages a simulated device of its own: leave out %s\n", qPrintable(simulateOptionName));
        return 2;
    }
    keepTlsLibraryUntilExit();
    drawChangesPromptly();
    QGuiApplication app(argc, argv);
    // The window writes only warnings the user can act on to the terminal; "--verbose"
    // adds the diagnostic log, as the command-line tool's does.
    diagnosticlog::showIfAsked(QGuiApplication::arguments());
    QGuiApplication::setApplicationName(QStringLiteral("DAZ Uvezer"));
    QGuiApplication::setOrganizationName(QStringLiteral("DAZ"));
    // Ties the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("daz-uvezer"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("daz-uvezer")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadBundledFonts();

    // "--demo VIEW" stages a picture for the documentation on a simulated device; the
    // user's stored work is neither read nor written then.
    // The demo's simulated device exists only then.
    const std::optional<DemoView> demo = demoView(QGuiApplication::arguments());
    std::unique_ptr<ScreenshotDemo> demoDevice;
    if (demo) {
        demoDevice = std::make_unique<ScreenshotDemo>();
        QString demoError;
        if (!demoDevice->start(&demoError)) {
            std::fprintf(stderr, "cannot start the simulated device: %s\n", qPrintable(demoError));
            return 1;
        }
    }

    PlatformAdapters adapters;
    // "--simulate N" lists N simulated boards beside the computer's ports; they exist only then.
    std::unique_ptr<Simulation> simulation;
    if (simulate.boards > 0) {
        simulation = std::make_unique<Simulation>(simulate.boards, adapters.services());
        QString simulationError;
        if (!simulation->start(&simulationError)) {
            std::fprintf(stderr, "cannot start the simulated boards: %s\n", qPrintable(simulationError));
            return 1;
        }
        // Their ports, for the command-line tool or a terminal program too.
        for (const QString &line : simulation->boardLines())
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    ConfigState state(demo ? demoDevice->services() : simulation ? simulation->services() : adapters.services());
    ConfigState::setInstance(&state);

    // Loading the scene builds the main screen, which starts its own work (port list,
    // saved data) before the window is shown.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/DazUvezer/qml/Main.qml")));
    auto *window = engine->rootObjects().isEmpty()
            ? nullptr
            : qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!window)
        return 1;

    const QString screenshot = screenshotPath(QGuiApplication::arguments());
    if (!screenshot.isEmpty()) {
        auto shoot = [window, screenshot] {
            saveFirstFrame(window, screenshot, [screenshot](bool written) {
                if (!written)
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
                QCoreApplication::exit(written ? 0 : 1);
            });
            window->update();
        };
        if (demo)
            demoDevice->stage(state, window, *demo, shoot);
        else
            shoot();
    }
    showMainWindow(window);

    // Told to stop, the program ends as when the window closes: the scene and the state go,
    // and every flasher they still run goes with them, rather than be left holding its port.
    const StopSignals stop([] { QCoreApplication::quit(); });
    const int code = app.exec();
    state.dispose();
    engine.reset();
    flushReleasedSceneTextures();
    return code;
}
