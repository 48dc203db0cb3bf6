import QtQuick
import DazUvezer

// The one mark of keyboard focus for the whole window, its drawer, menus and dialogs: a plain
// frame around the focused control, drawn by every renderer. Give it the window's overlay as
// parent, so that it lies above the dialogs there.
Rectangle {
    id: frame
    objectName: "focusFrame"

    // The item it frames, or null.
    readonly property Item target: tracker.target
    readonly property int gap: 2

    // Above every dialog and menu of the overlay.
    z: 1000000
    visible: target !== null
    x: tracker.rect.x - gap - border.width
    y: tracker.rect.y - gap - border.width
    width: tracker.rect.width + 2 * (gap + border.width)
    height: tracker.rect.height + 2 * (gap + border.width)
    radius: 4
    color: "transparent"
    // A dark blue stands out against the orange controls and the white and grey surfaces.
    border.color: "#0D47A1"
    border.width: 2

    FocusFrameTracker {
        id: tracker
        window: frame.Window.window
    }
}
