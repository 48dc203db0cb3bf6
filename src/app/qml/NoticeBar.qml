import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// The bar at the bottom of the window that shows the current notice and, when the notice has
// one and it still applies, its action ("Undo"). Swiping it down sends it away early; while
// the pointer rests on it, it stays.
Rectangle {
    id: bar

    required property NoticeQueue queue
    // The shown notice's action can still be taken (the window decides, by its tag).
    property bool actionAvailable: queue.currentAction !== ""

    // The user took the shown notice's action; the notice then goes.
    signal actionTaken(int tag)

    objectName: "noticeBar"
    visible: queue.showing
    implicitHeight: Math.max(label.implicitHeight, action.visible ? action.implicitHeight : 0) + 28
    color: "#323232"
    // Follows the finger downwards while it swipes.
    transform: Translate { y: Math.max(0, swipe.translation.y) }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        PlainLabel {
            id: label
            objectName: "noticeText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: bar.queue.current
            color: "white"
            wrapMode: Text.Wrap
        }

        Button {
            id: action
            objectName: "noticeAction"
            visible: bar.actionAvailable
            flat: true
            text: bar.queue.currentAction
            Accessible.name: text
            // The orange of the window's accent reads well on the dark bar.
            contentItem: Label {
                text: action.text
                font: action.font
                color: "#ffb74d"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                const tag = bar.queue.currentTag
                bar.queue.dismiss()
                bar.actionTaken(tag)
            }
        }
    }

    HoverHandler {
        id: hover
    }
    Binding {
        target: bar.queue
        property: "held"
        value: hover.hovered && bar.visible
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
