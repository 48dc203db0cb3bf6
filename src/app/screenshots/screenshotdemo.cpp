#include "screenshotdemo.h"

#include "addpin.h"
#include "configstate.h"
#include "devicesimulator.h"
#include "filenames.h"
#include "platformservices.h"
#include "qmlfiledialogs.h"
#include "productionlinemodel.h"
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

// Opens the production line from the drawer's button and starts every board; `ready` once
// the answering boards are done and the pulled one has failed.
void openLineAndStart(QQuickWindow *window, int answering, std::function<void()> ready)
{
    QObject *button = findObject(window, "productionLineButton");
    if (button)
        QMetaObject::invokeMethod(button, "clicked");
    auto *line = window->findChild<ProductionLineModel *>(QStringLiteral("productionLineModel"));
    if (!line) {
        ready();
        return;
    }
    auto shot = std::make_shared<bool>(false);
    const auto shoot = [ready, shot] {
        if (!*shot) {
            *shot = true;
            ready();
        }
    };
    QObject::connect(line, &ProductionLineModel::countersChanged, window, [line, answering, shoot] {
        if (line->done() >= answering && line->failed() >= 1)
            QTimer::singleShot(600, line, shoot);
    });
    // Whatever the boards do, the picture is taken.
    QTimer::singleShot(10000, window, shoot);
    line->startAll();
}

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

// The computer's ports, or the production line's simulated boards once they are given, each
// on the USB adapter a board carries.
class DemoSerialPorts : public QtSerialPortProvider
{
public:
    struct Board {
        QString port;
        QString adapter;
        UsbId usbId;
    };
    std::optional<std::vector<Board>> boards;

    std::optional<QStringList> portNames() const override
    {
        if (!boards)
            return QtSerialPortProvider::portNames();
        QStringList names;
        for (const Board &board : *boards)
            names << board.port;
        return names;
    }
    QHash<QString, QString> portDescriptions() const override
    {
        QHash<QString, QString> descriptions;
        for (const Board &board : boards.value_or(std::vector<Board>{}))
            descriptions.insert(board.port, board.adapter);
        return boards ? descriptions : QtSerialPortProvider::portDescriptions();
    }
    QHash<QString, UsbId> portUsbIds() const override
    {
        QHash<QString, UsbId> ids;
        for (const Board &board : boards.value_or(std::vector<Board>{}))
            ids.insert(board.port, board.usbId);
        return boards ? ids : QtSerialPortProvider::portUsbIds();
    }
    bool portsMayHaveChanged() override { return boards ? true : QtSerialPortProvider::portsMayHaveChanged(); }
    void listPorts(QObject *context, std::function<void(const PortListing &)> done) override
    {
        if (boards)
            SerialPortProvider::listPorts(context, std::move(done));
        else
            QtSerialPortProvider::listPorts(context, std::move(done));
    }
};

std::optional<DemoView> demoView(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--demo"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QString name = arguments.at(at + 1);
    if (name == QLatin1String("chippins"))
        return DemoView::ChipPins;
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
    if (name == QLatin1String("productionline"))
        return DemoView::ProductionLine;
    return std::nullopt;
}

ScreenshotDemo::ScreenshotDemo() : m_ports(std::make_unique<DemoSerialPorts>()) {}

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
    if (view == DemoView::ProductionLine) {
        stageProductionLine(state, window, std::move(ready));
        return;
    }
    // The first start: nothing connected, nothing added.
    if (view == DemoView::Empty) {
        ready();
        return;
    }
    QObject::connect(&state, &ConfigState::keyReplyTaken, window, [&state, window, view, ready] {
        fillItems(state);
        // A relay as made for an ESP32: output on GPIO 26, input on 36, neither on this board.
        if (view == DemoView::ChipPins)
            state.Callback(QStringLiteral("02011a2400c800"), 1);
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
    if (view == DemoView::ChipPins)
        m_device->device().chip = QStringLiteral("ESP8266");
    state.choosePort(m_device->portPath());
    state.connectPort();
}

// Six boards on a hub, started at once: four done (one of them a board put back by mistake),
// one that does not answer yet, and a port whose board was pulled before it could be opened.
void ScreenshotDemo::stageProductionLine(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    constexpr UsbId cp2102{0x10c4, 0xea60};
    constexpr UsbId ch340{0x1a86, 0x7523};
    const QString cp2102Name = QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)");
    const QString ch340Name = QStringLiteral("USB2.0-Serial CH340 (1a86:7523)");
    struct Made {
        QString id;
        QString mac;
        bool silent;
        bool ch340;
    };
    const Made made[] = {
        {QStringLiteral("1937840"), QStringLiteral("24:0A:C4:1D:7E:50"), false, false},
        {QStringLiteral("1937841"), QStringLiteral("24:0A:C4:1D:7E:51"), false, false},
        {QStringLiteral("1937842"), QStringLiteral("24:0A:C4:1D:7E:52"), false, true},
        {QStringLiteral("1937840"), QStringLiteral("24:0A:C4:1D:7E:50"), false, true},
        {QStringLiteral("1937844"), QStringLiteral("24:0A:C4:1D:7E:54"), true, false},
    };
    std::vector<DemoSerialPorts::Board> boards;
    int answering = 0;
    for (const Made &board : made) {
        SimulatedDevice device;
        device.id = board.id;
        device.mac = board.mac;
        device.silent = board.silent;
        auto simulator = std::make_unique<DeviceSimulator>(device);
        if (!simulator->start())
            continue;
        boards.push_back({simulator->portPath(), board.ch340 ? ch340Name : cp2102Name, board.ch340 ? ch340 : cp2102});
        answering += board.silent ? 0 : 1;
        m_boards.push_back(std::move(simulator));
    }
    // Listed, but gone by the time its pass opens it.
    boards.push_back({QStringLiteral("/dev/ttyUSB9"), cp2102Name, cp2102});
    m_ports->boards = boards;
    state.setOnlinemode(false);
    // Two relays on pins of their own: a list that passes the upload check.
    for (const auto &[name, data] : {std::pair{"Kitchen", "02010e0c01c800"}, std::pair{"Hall", "0201050401c800"}}) {
        state.callback(QString::fromStdString(addRequestJson(*catalogueRow(2))));
        const int last = static_cast<int>(state.data().size()) - 1;
        state.Callback(QString::fromLatin1(data), last);
        state.setItemName(last, QString::fromLatin1(name));
    }
    state._getPortsAndOpen();
    // A popup opens only in a window on screen.
    if (!state.linksStarted()) {
        auto begun = std::make_shared<bool>(false);
        QObject::connect(&state, &ConfigState::linksStartedChanged, window, [this, &state, window, ready, answering, begun] {
            if (*begun || !state.linksStarted())
                return;
            *begun = true;
            startLine(window, answering, ready);
        });
        return;
    }
    startLine(window, answering, ready);
}

void ScreenshotDemo::startLine(QQuickWindow *window, int answering, std::function<void()> ready)
{
    // The view is opened from the open drawer, as a technician opens it.
    QObject *drawer = findObject(window, "deviceDrawer");
    if (!drawer) {
        QMetaObject::invokeMethod(findObject(window, "config"), "openDrawer");
        drawer = findObject(window, "deviceDrawer");
    } else {
        QMetaObject::invokeMethod(drawer, "open");
    }
    if (!drawer) {
        ready();
        return;
    }
    new OnceOpened([window, answering, ready] { openLineAndStart(window, answering, ready); }, drawer);
}

#include "screenshotdemo.moc"
