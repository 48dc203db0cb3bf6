pragma ComponentBehavior: Bound
import QtQuick
import DazUvezer

// The item list (`timers`): an empty strip 5 units high, then one entry per item of the list
// (`timersbox`), in order. A tap on an entry opens the pin editor for its item, a long press
// offers its removal, and the card's name button and icon open the presentation settings.
// Every entry acts on the item at its own index, which follows the list at every redraw.
Column {
    id: itemList
    objectName: "itemList"

    // `onmenu` of the card of `item` at `index`.
    function showImageMenu(index: int, item: var, choice: string) {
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

    Item {
        objectName: "itemListStrip"
        width: itemList.width
        height: 5
    }

    Repeater {
        objectName: "itemEntries"
        model: ItemListModel {
            items: ConfigState.items
        }

        delegate: Rectangle {
            id: entry
            required property var item
            required property int index

            objectName: "itemEntry_" + index
            width: itemList.width
            height: card.height + 8
            radius: 12
            color: ColorManager.backgroundColor

            MouseArea {
                objectName: "itemEntryArea"
                anchors.fill: parent
                onClicked: pinEditor.editpin(entry.index, entry.item.data ?? "", ConfigState.ctype)
                onPressAndHold: removePrompt.openFor(entry.index)
            }

            Configcard {
                id: card
                objectName: "configcard"
                item: entry.item
                warnings: ConfigState.pinWarnings[entry.index] || []
                anchors.centerIn: parent
                width: Math.min(implicitWidth, entry.width - 8)
                onMenu: choice => itemList.showImageMenu(entry.index, entry.item, choice)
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
