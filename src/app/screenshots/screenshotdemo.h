#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigState;
class DemoPreferences;
class DemoSerialPorts;
class DeviceSimulator;
class ProductionLineModel;
class QQuickWindow;
class QtProcessLauncher;
class QTemporaryDir;
struct PlatformServices;

// The pictures of the documentation: the main screen at the first start (empty list, no
// device), with a full item list, with the drawer open, with the pin editor open, with the
// remove prompt of an item, with a notice at the bottom, with the notice of a removed item
// that offers Undo, with the save dialog and a name typed in it, or an ESP8266 with an item
// made for the ESP32, its card marked and the pin editor open on it, or the production line
// with a batch of boards, with a board pulled while it restarts, with a start refused for
// want of a flasher, with a board whose flasher failed, its whole reason in the tile's
// tool tip, or with the yield of a shift open beside the tiles. Simulated devices on pseudo-terminals stand in for the hardware, a script for
// the flasher, and nothing is read from or written to the user's stored work.
enum class DemoView {
    Empty, List, Drawer, PinEditor, Remove, Notice, Undo, SaveDialog, ChipPins,
    ProductionLine, LinePulled, LineBlocked, LineReason, LineYield
};

// The view named after "--demo" ("empty", "list", "drawer", "pineditor", "chippins",
// "remove", "notice", "undo", "savedialog", "productionline", "linepulled", "lineblocked",
// "linereason", "lineyield"); nothing when there is none or the name is unknown.
std::optional<DemoView> demoView(const QStringList &arguments);

class ScreenshotDemo
{
public:
    ScreenshotDemo();
    ~ScreenshotDemo();

    // The adapters the demo state runs on: the serial ports, the flasher and settings held
    // in memory, and nothing else.
    PlatformServices services() const;
    // Starts the simulated device; false, with the reason, when there is no terminal.
    bool start(QString *error);
    // Connects to the device, fills the list, opens the view and calls `ready` once it is on
    // screen. The scene must be loaded.
    void stage(ConfigState &state, QQuickWindow *window, DemoView view, std::function<void()> ready);

private:
    struct LineBoard;
    using LineOpened = std::function<void(ProductionLineModel *line)>;
    // Lists `boards` as the computer's ports (and `gone`, a port with no board), gives the
    // main screen a list the boards can take, opens the view from the drawer and hands its
    // model to `opened` (null without one).
    void stageLine(ConfigState &state, QQuickWindow *window, const std::vector<LineBoard> &boards,
                   const QStringList &gone, LineOpened opened);
    void stageProductionLine(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    void stageLinePulled(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    void stageLineBlocked(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    void stageLineReason(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    void stageLineYield(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    // Puts the flasher script in place; the board on `notInDownloadMode` is never flashed.
    bool placeFlasher(const QString &notInDownloadMode = {});
    // The board on `port` goes with its terminal, as when it is pulled off the hub.
    void pull(const QString &port);

    std::unique_ptr<DemoSerialPorts> m_ports;
    std::unique_ptr<DemoPreferences> m_preferences;
    std::unique_ptr<QtProcessLauncher> m_processes;
    std::unique_ptr<QTemporaryDir> m_flasherFolder;
    std::unique_ptr<DeviceSimulator> m_device;
    std::vector<std::unique_ptr<DeviceSimulator>> m_boards;
};
