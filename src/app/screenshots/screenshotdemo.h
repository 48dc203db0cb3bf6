#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ConfigState;
class DeviceSimulator;
class QQuickWindow;
class QtSerialPortProvider;
struct PlatformServices;

// The pictures of the documentation: the main screen at the first start (empty list, no
// device), with a full item list, with the drawer open, with the pin editor open, with the
// remove prompt of an item, with a notice at the bottom, with the notice of a removed item
// that offers Undo, or with the save dialog and a name typed in it. A simulated device on a
// pseudo-terminal stands in for the hardware, and nothing is read from or written to the
// user's stored work.
enum class DemoView { Empty, List, Drawer, PinEditor, Remove, Notice, Undo, SaveDialog };

// The view named after "--demo" ("empty", "list", "drawer", "pineditor", "remove",
// "notice", "undo", "savedialog"); nothing when there is none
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
    std::unique_ptr<QtSerialPortProvider> m_ports;
    std::unique_ptr<DeviceSimulator> m_device;
};
