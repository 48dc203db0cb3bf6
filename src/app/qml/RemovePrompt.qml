import QtQuick
import QtQuick.Controls
import DazUvezer

// The remove prompt of the item list: over a fully transparent barrier, the name of the item
// it removes above a red circle with a minus sign. Pressing the circle removes the item and
// saves; a tap anywhere else closes the prompt and changes nothing.
Popup {
    id: prompt
    objectName: "removePrompt"

    property int index: -1
    property string itemName

    function openFor(itemIndex: int, name: string) {
        index = itemIndex
        itemName = name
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

    contentItem: Column {
        spacing: 4
        PlainLabel {
            objectName: "removeName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Remove " + prompt.itemName + "?"
            font: ZOZFont.black14.font
            color: ZOZFont.black14.color
            padding: 8
            background: Rectangle {
                color: ColorManager.white
                radius: 8
                border.color: "#BDBDBD"
            }
        }
        ToolButton {
            objectName: "removeButton"
            Accessible.name: "Remove"
            anchors.horizontalCenter: parent.horizontalCenter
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
}
