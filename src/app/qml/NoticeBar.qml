import QtQuick
import QtQuick.Controls
import DazUvezer

// The bar at the bottom of the window that shows the current notice, text alone. Swiping it
// down sends it away early.
Rectangle {
    id: bar

    required property NoticeQueue queue

    objectName: "noticeBar"
    visible: queue.showing
    implicitHeight: label.implicitHeight + 28
    color: "#323232"
    // Follows the finger downwards while it swipes.
    transform: Translate { y: Math.max(0, swipe.translation.y) }

    PlainLabel {
        id: label
        objectName: "noticeText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.queue.current
        color: "white"
        wrapMode: Text.Wrap
    }

    DragHandler {
        id: swipe
        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (!active && translation.y > bar.height / 2)
                bar.queue.dismiss()
        }
    }
}
