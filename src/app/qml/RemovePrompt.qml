import QtQuick
import QtQuick.Controls
import DazUvezer

// The remove prompt of the item list: over a fully transparent barrier, the question that names
// the item by its position and name, then Cancel and the red circle with a minus sign that
// removes the item and saves. Cancel is the default: it has the focus, and Return or Enter
// press the focused button as Space does. A tap anywhere else, or Escape, closes the prompt
// and changes nothing.
Popup {
    id: prompt
    objectName: "removePrompt"

    property int index: -1
    property string question

    function openFor(itemIndex: int, text: string) {
        index = itemIndex
        question = text
        open()
    }

    function remove() {
        prompt.close()
        ConfigState.removeItem(prompt.index)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    Overlay.modal: Rectangle { color: "transparent" }
    background: Item {}

    onOpened: cancelButton.forceActiveFocus(Qt.PopupFocusReason)

    Column {
        spacing: 4
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (removeButton.activeFocus)
                prompt.remove()
            else
                prompt.close()
        }

        PlainLabel {
            objectName: "removeName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: prompt.question
            font: ZOZFont.black14.font
            color: ZOZFont.black14.color
            padding: 8
            background: Rectangle {
                color: ColorManager.white
                radius: 8
                border.color: "#BDBDBD"
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Button {
                id: cancelButton
                objectName: "removeCancelButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Cancel"
                Accessible.name: text
                // The safe choice, which Return presses.
                highlighted: true
                onClicked: prompt.close()
            }
            ToolButton {
                id: removeButton
                objectName: "removeButton"
                Accessible.name: "Remove"
                anchors.verticalCenter: parent.verticalCenter
                display: AbstractButton.IconOnly
                icon.source: "qrc:/assets/toolbar/minus-circle-outline.svg"
                icon.color: ColorManager.denger
                icon.width: 50
                icon.height: 50
                onClicked: prompt.remove()
            }
        }
    }
}
