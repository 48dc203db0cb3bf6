#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigState;
class DeviceSimulator;
class QQuickWindow;
class DemoSerialPorts;
struct PlatformServices;

// The pictures of the documentation: the main screen at the first start (empty list, no
// device), with a full item list, with the drawer open, with the pin editor open, with the
// remove prompt of an item, with a notice at the bottom, with the notice of a removed item
// that offers Undo, with the save dialog and a name typed in it, or an ESP8266 with an item
// made for the ESP32, its card marked and the pin editor open on it, or the production line
// with a batch of boards. A simulated device on a
// pseudo-terminal stands in for the hardware, and nothing is read from or written to the
// user's stored work.
enum class DemoView { Empty, List, Drawer, PinEditor, Remove, Notice, Undo, SaveDialog, ChipPins, ProductionLine };

// The view named after "--demo" ("empty", "list", "drawer", "pineditor", "chippins",
// "remove", "notice", "undo", "savedialog", "productionline"); nothing when there is none
// or the name is unknown.
std::optional<DemoView> demoView(const QStringList &arguments);

class ScreenshotDemo
{
public:
    ScreenshotDemo();
    ~ScreenshotDemo();

    // The adapters the demo state runs on: the serial ports and nothing else.
    PlatformServices services() const;
    // Starts the simulated device; false, with the reason, when there is no terminal.
    bool start(QString *error);
    // Connects to the device, fills the list, opens the view and calls `ready` once it is on
    // screen. The scene must be loaded.
    void stage(ConfigState &state, QQuickWindow *window, DemoView view, std::function<void()> ready);

private:
    // The production line's boards are listed as the computer's ports.
    void stageProductionLine(ConfigState &state, QQuickWindow *window, std::function<void()> ready);
    // Opens the view and starts every board; `ready` once the answering boards are done.
    void startLine(QQuickWindow *window, int answering, std::function<void()> ready);

    std::unique_ptr<DemoSerialPorts> m_ports;
    std::unique_ptr<DeviceSimulator> m_device;
    std::vector<std::unique_ptr<DeviceSimulator>> m_boards;
};
