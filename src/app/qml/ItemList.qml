pragma ComponentBehavior: Bound
import QtQuick
import DazUvezer

// The item list (`timers`): an empty strip 5 units high, then one entry per item of the list
// (`timersbox`), in order. A tap on an entry opens the pin editor for its item, a long press
// offers its removal, and the card's name button and icon open the presentation settings.
// Every entry is bound to the index its item had when the list was last built.
Column {
    id: itemList
    objectName: "itemList"

    // The items as last drawn. A redraw for another field (port list, flasher progress)
    // leaves the entries alone, so a press in progress is not cut short.
    property var shownItems: []

    function follow() {
        const next = ConfigState.items
        if (!CardView.sameItems(next, shownItems))
            shownItems = next
    }

    // `onmenu` of the card at `index`.
    function showImageMenu(index: int, choice: string) {
        const item = shownItems[index]
        if (!item)
            return
        switch (CardView.presentationEditor(item, choice)) {
        case "icon":
            iconMenu.openFor(index)
            break
        case "analog":
            analogDialog.openFor(index, item)
            break
        case "sensor":
            sensorDialog.openFor(index, item)
            break
        case "name":
            nameDialog.openFor(index, item)
            break
        }
    }

    Component.onCompleted: follow()

    Connections {
        target: ConfigState
        function onChanged() { itemList.follow() }
    }

    Item {
        objectName: "itemListStrip"
        width: itemList.width
        height: 5
    }

    Repeater {
        objectName: "itemEntries"
        model: itemList.shownItems

        delegate: Rectangle {
            id: entry
            required property var modelData
            required property int index

            objectName: "itemEntry_" + index
            width: itemList.width
            height: card.height + 8
            radius: 12
            color: ColorManager.backgroundColor

            MouseArea {
                objectName: "itemEntryArea"
                anchors.fill: parent
                onClicked: pinEditor.editpin(entry.index, entry.modelData.data ?? "", ConfigState.ctype)
                onPressAndHold: removePrompt.openFor(entry.index)
            }

            Configcard {
                id: card
                objectName: "configcard"
                item: entry.modelData
                anchors.centerIn: parent
                width: Math.min(implicitWidth, entry.width - 8)
                onMenu: choice => itemList.showImageMenu(entry.index, choice)
            }
        }
    }

    PinEditor {
        id: pinEditor
    }

    RemovePrompt {
        id: removePrompt
    }

    ItemIconMenu {
        id: iconMenu
    }

    NameDialog {
        id: nameDialog
    }

    AnalogRangeDialog {
        id: analogDialog
    }

    SensorRangeDialog {
        id: sensorDialog
    }
}
