#include "screenshotdemo.h"

#include "addpin.h"
#include "appsettings.h"
#include "atomicfile.h"
#include "commands.h"
#include "configstate.h"
#include "demoshift.h"
#include "devicesimulator.h"
#include "filenames.h"
#include "lineyieldmodel.h"
#include "platformservices.h"
#include "preferencestore.h"
#include "qmlfiledialogs.h"
#include "productionlinemodel.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "stationlog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <utility>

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

// `then`, called once however often the result is called.
std::function<void()> once(std::function<void()> then)
{
    auto called = std::make_shared<bool>(false);
    return [then = std::move(then), called] {
        if (!std::exchange(*called, true))
            then();
    };
}

// Opens the production line from the drawer's button, its operator named; `opened` gets
// its model.
void openLine(QQuickWindow *window, std::function<void(ProductionLineModel *)> opened)
{
    QObject *button = findObject(window, "productionLineButton");
    if (button)
        QMetaObject::invokeMethod(button, "clicked");
    auto *line = window->findChild<ProductionLineModel *>(QStringLiteral("productionLineModel"));
    if (line)
        line->nameOperator(QStringLiteral("Ana"));
    opened(line);
}

// `ready` once the line counts `done` boards done and `failed` failed, drawn; whatever the
// boards do, after 20 s.
void whenCounted(ProductionLineModel *line, int done, int failed, std::function<void()> ready)
{
    const std::function<void()> shoot = once(std::move(ready));
    QObject::connect(line, &ProductionLineModel::countersChanged, line, [line, done, failed, shoot] {
        if (line->done() >= done && line->failed() >= failed)
            QTimer::singleShot(600, line, shoot);
    });
    QTimer::singleShot(20000, line, shoot);
}

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The pointer rests on the tile of `port`: `ready` once its tool tip is open (or after 3 s).
void pointAtTile(QQuickWindow *window, const QString &port, std::function<void()> ready)
{
    const std::function<void()> shoot = once(std::move(ready));
    QQuickItem *tile = itemNamed(window->contentItem(), QStringLiteral("lineTile_") + port);
    QObject *tip = tile ? tile->findChild<QObject *>(QStringLiteral("tileToolTip")) : nullptr;
    if (!tip)
        return shoot();
    new OnceOpened([window, shoot] { QTimer::singleShot(300, window, shoot); }, tip);
    QTimer::singleShot(3000, window, shoot);
    const QPointF at = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 3));
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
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
    // A board pulled off the hub takes its port with it, as a USB adapter's does: its
    // terminal's name may at once be another program's new terminal.
    std::unique_ptr<SerialLink> open(const QString &name) override
    {
        m_pulled = boards && std::none_of(boards->begin(), boards->end(),
                                          [&name](const Board &board) { return board.port == name; });
        return m_pulled ? nullptr : QtSerialPortProvider::open(name);
    }
    PortOpenError lastOpenError() const override
    {
        return m_pulled ? PortOpenError::notFound : QtSerialPortProvider::lastOpenError();
    }

private:
    bool m_pulled = false;
};

// Settings held in memory: the demo's own, none of the user's.
class DemoPreferences : public PreferenceStore
{
public:
    QHash<QString, QString> values;

    std::optional<QString> value(const QString &key) const override
    {
        const auto found = values.constFind(key);
        return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    bool setValue(const QString &key, const QString &value) override
    {
        values.insert(key, value);
        return true;
    }
    void remove(const QString &key) override { values.remove(key); }
};

std::optional<DemoView> demoView(const QStringList &arguments)
{
    static const QHash<QString, DemoView> views{
        {QStringLiteral("empty"), DemoView::Empty},
        {QStringLiteral("list"), DemoView::List},
        {QStringLiteral("drawer"), DemoView::Drawer},
        {QStringLiteral("pineditor"), DemoView::PinEditor},
        {QStringLiteral("chippins"), DemoView::ChipPins},
        {QStringLiteral("remove"), DemoView::Remove},
        {QStringLiteral("notice"), DemoView::Notice},
        {QStringLiteral("undo"), DemoView::Undo},
        {QStringLiteral("savedialog"), DemoView::SaveDialog},
        {QStringLiteral("productionline"), DemoView::ProductionLine},
        {QStringLiteral("linepulled"), DemoView::LinePulled},
        {QStringLiteral("lineblocked"), DemoView::LineBlocked},
        {QStringLiteral("linereason"), DemoView::LineReason},
        {QStringLiteral("lineyield"), DemoView::LineYield},
    };
    const qsizetype at = arguments.indexOf(QStringLiteral("--demo"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const auto view = views.constFind(arguments.at(at + 1));
    return view == views.constEnd() ? std::nullopt : std::optional<DemoView>(*view);
}

ScreenshotDemo::ScreenshotDemo()
    : m_ports(std::make_unique<DemoSerialPorts>()),
      m_preferences(std::make_unique<DemoPreferences>()),
      m_processes(std::make_unique<QtProcessLauncher>())
{
}

ScreenshotDemo::~ScreenshotDemo() = default;

PlatformServices ScreenshotDemo::services() const
{
    PlatformServices services;
    services.serial = m_ports.get();
    services.preferences = m_preferences.get();
    services.processes = m_processes.get();
    return services;
}

bool ScreenshotDemo::start(QString *error)
{
    m_device = std::make_unique<DeviceSimulator>();
    return m_device->start(error);
}

void ScreenshotDemo::stage(ConfigState &state, QQuickWindow *window, DemoView view, std::function<void()> ready)
{
    switch (view) {
    case DemoView::ProductionLine: return stageProductionLine(state, window, std::move(ready));
    case DemoView::LinePulled: return stageLinePulled(state, window, std::move(ready));
    case DemoView::LineBlocked: return stageLineBlocked(state, window, std::move(ready));
    case DemoView::LineReason: return stageLineReason(state, window, std::move(ready));
    case DemoView::LineYield: return stageLineYield(state, window, std::move(ready));
    default: break;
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

// A board on the line's hub: its serial number gives its id and MAC.
struct ScreenshotDemo::LineBoard {
    int serial;
    bool ch340 = false;
    bool silent = false;
};

void ScreenshotDemo::stageLine(ConfigState &state, QQuickWindow *window, const std::vector<LineBoard> &boards,
                               const QStringList &gone, LineOpened opened)
{
    constexpr UsbId cp2102{0x10c4, 0xea60};
    constexpr UsbId ch340{0x1a86, 0x7523};
    const QString cp2102Name = QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)");
    const QString ch340Name = QStringLiteral("USB2.0-Serial CH340 (1a86:7523)");
    std::vector<DemoSerialPorts::Board> listed;
    for (const LineBoard &board : boards) {
        SimulatedDevice device;
        device.id = QString::number(1937840 + board.serial);
        device.mac = QStringLiteral("24:0A:C4:1D:7E:%1").arg(0x50 + board.serial, 2, 16, QLatin1Char('0')).toUpper();
        device.silent = board.silent;
        auto simulator = std::make_unique<DeviceSimulator>(device);
        if (!simulator->start())
            continue;
        listed.push_back({simulator->portPath(), board.ch340 ? ch340Name : cp2102Name, board.ch340 ? ch340 : cp2102});
        m_boards.push_back(std::move(simulator));
    }
    for (const QString &port : gone)
        listed.push_back({port, cp2102Name, cp2102});
    m_ports->boards = listed;
    state.setOnlinemode(false);
    // Two relays on pins of their own: a list that passes the upload check.
    for (const auto &[name, data] : {std::pair{"Kitchen", "02010e0c01c800"}, std::pair{"Hall", "0201050401c800"}}) {
        state.callback(QString::fromStdString(addRequestJson(*catalogueRow(2))));
        const int last = static_cast<int>(state.data().size()) - 1;
        state.Callback(QString::fromLatin1(data), last);
        state.setItemName(last, QString::fromLatin1(name));
    }
    // The view is opened from the open drawer, as a technician opens it; a popup opens only
    // once the ports are listed, in a window on screen.
    const auto openDrawer = [window, opened] {
        QObject *drawer = findObject(window, "deviceDrawer");
        if (!drawer) {
            QMetaObject::invokeMethod(findObject(window, "config"), "openDrawer");
            drawer = findObject(window, "deviceDrawer");
        } else {
            QMetaObject::invokeMethod(drawer, "open");
        }
        if (drawer)
            new OnceOpened([window, opened] { openLine(window, opened); }, drawer);
        else
            opened(nullptr);
    };
    state._getPortsAndOpen();
    if (state.linksStarted())
        return openDrawer();
    const std::function<void()> openOnce = once(openDrawer);
    QObject::connect(&state, &ConfigState::linksStartedChanged, window, [&state, openOnce] {
        if (state.linksStarted())
            openOnce();
    });
}

// Six boards on a hub, started at once: four done (one of them a board put back by mistake),
// one that does not answer yet, and a port whose board was pulled before it could be opened.
void ScreenshotDemo::stageProductionLine(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    const std::vector<LineBoard> boards{{0}, {1}, {2, true}, {0, true}, {4, false, true}};
    stageLine(state, window, boards, {QStringLiteral("/dev/ttyUSB9")}, [ready](ProductionLineModel *line) {
        if (!line)
            return ready();
        whenCounted(line, 4, 1, ready);
        line->startAll();
    });
}

// Four boards flashed at once; the second is pulled off the hub while it restarts after its
// flasher. Its tile stays, red, saying what it holds, with its Clear button.
void ScreenshotDemo::stageLinePulled(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    if (!placeFlasher())
        return ready();
    stageLine(state, window, {{0}, {1}, {2}, {3}}, {}, [this, ready](ProductionLineModel *line) {
        if (!line || m_boards.size() < 2)
            return ready();
        const QString pulled = m_boards[1]->portPath();
        const std::function<void()> pullOnce = once([this, line, pulled] {
            QTimer::singleShot(0, line, [this, pulled] { pull(pulled); });
        });
        QObject::connect(line, &QAbstractItemModel::dataChanged, line, [line, pulled, pullOnce] {
            if (line->valueAt(line->rowOf(pulled), QStringLiteral("stageText")) == QStringLiteral("Restarting"))
                pullOnce();
        });
        whenCounted(line, 3, 1, ready);
        line->setFlash(true);
        line->startAll();
    });
}

// Flash ticked and no flasher anywhere: Start all is off, and the view says why.
void ScreenshotDemo::stageLineBlocked(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    stageLine(state, window, {{0}, {1}, {2, true}}, {}, [window, ready](ProductionLineModel *line) {
        if (line)
            line->setFlash(true);
        QTimer::singleShot(800, window, ready);
    });
}

// Three boards flashed at once; the flasher cannot reach the third, which is not in download
// mode. The pointer rests on its tile, whose tool tip holds the whole reason.
void ScreenshotDemo::stageLineReason(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    stageLine(state, window, {{0}, {1}, {2, true}}, {}, [this, window, ready](ProductionLineModel *line) {
        const QString failing = m_boards.empty() ? QString() : m_boards.back()->portPath();
        if (!line || !placeFlasher(failing))
            return ready();
        whenCounted(line, 2, 1, [window, failing, ready] { pointAtTile(window, failing, ready); });
        line->setFlash(true);
        line->startAll();
    });
}

// The station log holds a shift that began at the top of the hour five hours ago (a log the
// folder has already is kept as it is); three boards are done on the line now, and the yield
// panel is open on the shift.
void ScreenshotDemo::stageLineYield(ConfigState &state, QQuickWindow *window, std::function<void()> ready)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(-5 * 3600);
    const QString log = stationlog::defaultPath();
    if (!QFile::exists(log) && !writeFileAtomically(log, demoshift::log(start, now.addSecs(-180))))
        return ready();
    stageLine(state, window, {{0}, {1}, {2, true}}, {}, [window, start, ready](ProductionLineModel *line) {
        auto *figures = window->findChild<LineYieldModel *>(QStringLiteral("lineYieldModel"));
        if (!line || !figures)
            return ready();
        findObject(window, "lineYieldButton")->setProperty("checked", true);
        figures->setShiftStart(start.toString(QStringLiteral("HH:mm")));
        whenCounted(line, 3, 0, [window, figures, ready] {
            // Shot once the last board's pass is counted too.
            const std::function<void()> shoot = once(ready);
            QObject::connect(figures, &LineYieldModel::figuresChanged, window,
                             [window, shoot] { QTimer::singleShot(400, window, shoot); });
            figures->refresh();
            QTimer::singleShot(5000, window, shoot);
        });
        line->startAll();
    });
}

bool ScreenshotDemo::placeFlasher(const QString &notInDownloadMode)
{
    // As the flasher writes: its progress in lines ended by CR alone, then the reset line. It
    // writes nothing to any board.
    const QByteArray script = "#!/bin/sh\n"
                              "for arg; do [ \"$previous\" = -port ] && port=$arg; previous=$arg; done\n"
                              "echo \"Serial port $port\"\n"
                              "echo Connecting....\n"
                              "if [ \"$port\" = '" + notInDownloadMode.toUtf8() + "' ]; then\n"
                              "    echo 'A fatal error occurred: Failed to connect to ESP32: Wrong boot mode detected "
                              "(0x13)! The chip needs to be in download mode.'\n"
                              "    exit 2\n"
                              "fi\n"
                              "for percent in 0 10 20 30 40 50 60 70 80 90 100; do\n"
                              "    printf 'Writing at 0x%08x... (%d %%)\\r' $((65536 + percent * 4096)) \"$percent\"\n"
                              "    sleep 0.1\n"
                              "done\n"
                              "printf '\\nWrote 579918 bytes at 0x00010000 in 1.1 seconds\\nLeaving...\\n'\n"
                              "echo '" + flasher::resetLine.toUtf8() + "'\n";
    m_flasherFolder = std::make_unique<QTemporaryDir>();
    QFile file(QDir(m_flasherFolder->path()).filePath(flasher::executableName));
    if (!m_flasherFolder->isValid() || !file.open(QIODevice::WriteOnly) || file.write(script) != script.size()
        || !file.flush() || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    m_preferences->values.insert(settingskeys::flasherPath, file.fileName());
    return true;
}

void ScreenshotDemo::pull(const QString &port)
{
    if (m_ports->boards)
        std::erase_if(*m_ports->boards, [&port](const DemoSerialPorts::Board &board) { return board.port == port; });
    std::erase_if(m_boards, [&port](const std::unique_ptr<DeviceSimulator> &board) { return board->portPath() == port; });
}

#include "screenshotdemo.moc"
