import QtQuick
import QtQuick.Controls
import DazUvezer

// The remove prompt of the item list: over a fully transparent barrier, a red circle with a
// minus sign and nothing else. Pressing it removes the item and saves; a tap anywhere else
// closes the prompt and changes nothing.
Popup {
    id: prompt
    objectName: "removePrompt"

    property int index: -1

    function openFor(itemIndex: int) {
        index = itemIndex
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    Overlay.modal: Rectangle { color: "transparent" }
    background: Item {}

    contentItem: ToolButton {
        objectName: "removeButton"
        display: AbstractButton.IconOnly
        icon.source: "qrc:/assets/toolbar/minus-circle-outline.svg"
        icon.color: ColorManager.denger
        icon.width: 50
        icon.height: 50
        onClicked: {
            prompt.close()
            ConfigState.removeItem(prompt.index)
        }
    }
}
