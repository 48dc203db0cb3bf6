#include "screenshotdemo.h"

#include "addpin.h"
#include "configstate.h"
#include "devicesimulator.h"
#include "filenames.h"
#include "platformservices.h"
#include "qmlfiledialogs.h"
#include "qtserialport.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

// A device as a technician might compose it: every row of the catalogue that fits on the
// screen, with a few names and settings changed.
void fillItems(ConfigState &state)
{
    for (int kindCode : {2, 2, 22, 4, 0, 1, 5, 11, 16, 13, 7})
        state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kindCode))));
    state.setItemName(0, QStringLiteral("Kitchen"));
    state.setItemName(1, QStringLiteral("Garden"));
    state.Callback(QStringLiteral("02010e0c01c800"), 1);
    state.setItemIcon(1, QStringLiteral("66"));
    state.applyAnalogSettings(7, QStringLiteral("Tank"), QStringLiteral("0"), QStringLiteral("100"), 1);
}

QObject *findObject(QQuickWindow *window, const char *name)
{
    return window->findChild<QObject *>(QLatin1String(name));
}

// Runs a function once, on the popup's "opened" signal (a signal of the QML popup type).
class OnceOpened : public QObject
{
    Q_OBJECT
public:
    OnceOpened(std::function<void()> then, QObject *popup) : QObject(popup), m_then(std::move(then))
    {
        QObject::connect(popup, SIGNAL(opened()), this, SLOT(fire()));
    }

public slots:
    void fire()
    {
        const std::function<void()> then = std::move(m_then);
        deleteLater();
        if (then)
            then();
    }

private:
    std::function<void()> m_then;
};

// The save dialog as Save Zoz File opens it, with a name typed over the proposal key by key,
// as a user types it.
void showSaveDialogWithTypedName(const ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    QmlFileDialogs *dialogs = QmlFileDialogs::instance();
    if (!dialogs) {
        ready();
        return;
    }
    dialogs->saveFile(QString::fromStdString(zozFileName(state.ctype().toStdString())), [](const QString &) {});
    // Long enough for the dialog to open and its list to read the folder.
    QTimer::singleShot(800, window, [window, ready] {
        for (const QChar c : QStringLiteral("kitchen-relay")) {
            const int key = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(window, &press);
            QGuiApplication::sendEvent(window, &release);
        }
        ready();
    });
}

} // namespace

std::optional<DemoView> demoView(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--demo"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QString name = arguments.at(at + 1);
    if (name == QLatin1String("empty"))
        return DemoView::Empty;
    if (name == QLatin1String("list"))
        return DemoView::List;
    if (name == QLatin1String("remove"))
        return DemoView::Remove;
    if (name == QLatin1String("notice"))
        return DemoView::Notice;
    if (name == QLatin1String("undo"))
        return DemoView::Undo;
    if (name == QLatin1String("drawer"))
        return DemoView::Drawer;
    if (name == QLatin1String("pineditor"))
        return DemoView::PinEditor;
    if (name == QLatin1String("savedialog"))
        return DemoView::SaveDialog;
    return std::nullopt;
}

ScreenshotDemo::ScreenshotDemo() : m_ports(std::make_unique<QtSerialPortProvider>()) {}

ScreenshotDemo::~ScreenshotDemo() = default;

PlatformServices ScreenshotDemo::services() const
{
    PlatformServices services;
    services.serial = m_ports.get();
    return services;
}

bool ScreenshotDemo::start(QString *error)
{
    m_device = std::make_unique<DeviceSimulator>();
    return m_device->start(error);
}

void ScreenshotDemo::stage(ConfigState &state, QQuickWindow *window, DemoView view, std::function<void()> ready)
{
    // The first start: nothing connected, nothing added.
    if (view == DemoView::Empty) {
        ready();
        return;
    }
    QObject::connect(&state, &ConfigState::keyReplyTaken, window, [&state, window, view, ready] {
        fillItems(state);
        if (view == DemoView::List) {
            ready();
            return;
        }
        if (view == DemoView::Notice) {
            emit state.notice(QStringLiteral("Saved device_ESP8266.zoz"));
            ready();
            return;
        }
        if (view == DemoView::Undo) {
            state.removeItem(1);
            ready();
            return;
        }
        if (view == DemoView::SaveDialog) {
            showSaveDialogWithTypedName(state, window, ready);
            return;
        }
        // The views open through the scene's own objects, as a tap would open them.
        QObject *popup = nullptr;
        // Both are made on their first use, so they are looked up once opened.
        if (view == DemoView::Remove) {
            QMetaObject::invokeMethod(findObject(window, "itemList"), "offerRemoval", Q_ARG(int, 1));
            popup = findObject(window, "removePrompt");
        } else if (view == DemoView::Drawer) {
            QMetaObject::invokeMethod(findObject(window, "config"), "openDrawer");
            popup = findObject(window, "deviceDrawer");
        } else {
            const QString data = QString::fromStdString(state.data().at(1).value("data"));
            QMetaObject::invokeMethod(findObject(window, "itemList"), "editPin", Q_ARG(int, 1),
                                      Q_ARG(QString, data), Q_ARG(QString, state.ctype()));
            popup = findObject(window, "pinEditor");
        }
        if (popup)
            new OnceOpened(ready, popup);
        else
            ready();
    }, Qt::SingleShotConnection);
    state.choosePort(m_device->portPath());
    state.connectPort();
}

#include "screenshotdemo.moc"
