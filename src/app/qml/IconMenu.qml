pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DazUvezer

// A pop-up menu of every entry of the icon table in index order, each 48 high showing its
// image. Choosing one reports its index text; closing without a choice changes nothing.
Popup {
    id: menu

    signal chosen(string index)

    parent: Overlay.overlay
    width: 140
    height: Math.min(iconList.contentHeight + topPadding + bottomPadding, parent ? parent.height - 16 : 400)
    padding: 0
    margins: 8
    // Modal: the list behind cannot change while a choice is open; a press outside closes it.
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: "transparent" }

    background: Rectangle {
        color: ColorManager.white
        radius: 4
        border.color: "#1F000000"
    }

    ListView {
        id: iconList
        anchors.fill: parent
        objectName: "iconList"
        clip: true
        model: Icons.entries
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            objectName: "icon_" + index
            Accessible.name: "Icon " + entry.modelData.index
            width: ListView.view.width
            height: 48
            display: AbstractButton.IconOnly
            icon.source: modelData.source
            icon.width: modelData.width
            icon.height: 40
            icon.color: "transparent"
            onClicked: {
                menu.close()
                menu.chosen(entry.modelData.index)
            }
        }
    }
}
