import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tool tip for text from outside (item names in a pin warning), shown character for
// character as PlainLabel does; the style's own tool tip text guesses rich text.
ToolTip {
    id: tip
    // A long text wraps within the window instead of running off its edge.
    width: Overlay.overlay ? Math.min(implicitWidth, Overlay.overlay.width - leftMargin - rightMargin) : implicitWidth
    contentItem: PlainLabel {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
