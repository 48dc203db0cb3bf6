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
    // Round the target, but inside the window: a control at its edge keeps all four sides.
    readonly property real outset: gap + border.width
    readonly property real frameLeft: Math.max(0, tracker.rect.x - outset)
    readonly property real frameTop: Math.max(0, tracker.rect.y - outset)
    x: frameLeft
    y: frameTop
    width: Math.min(parent ? parent.width : Infinity, tracker.rect.x + tracker.rect.width + outset) - frameLeft
    height: Math.min(parent ? parent.height : Infinity, tracker.rect.y + tracker.rect.height + outset) - frameTop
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
