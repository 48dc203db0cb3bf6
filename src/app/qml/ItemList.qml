pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DazUvezer

// The item list (`timers`): an empty strip 5 units high, then one entry per item of the list
// (`timersbox`), in order. A tap on an entry opens the pin editor for its item; the remove
// button at its right end (or a long press, or Delete) offers its removal; and the card's
// name button and icon open the presentation settings.
// Every entry acts on the item at its own index, which follows the list at every redraw.
// Only the entries in view (and a little around) are made: a long list costs no more to
// draw than a short one.
ListView {
    id: itemList
    objectName: "itemList"

    model: ConfigState.itemModel
    // Nothing is "current": the list never scrolls by itself.
    currentIndex: -1
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    // The empty strip above the first entry.
    topMargin: 5

    // `onmenu` of the card of `item` at `index`.
    function showImageMenu(index: int, item: var, choice: string) {
        switch (CardView.presentationEditor(item, choice)) {
        case "icon":
            iconMenu.get().openFor(index)
            break
        case "analog":
            analogDialog.get().openFor(index, item)
            break
        case "sensor":
            sensorDialog.get().openFor(index, item)
            break
        case "name":
            nameDialog.get().openFor(index, item)
            break
        }
    }

    // The remove prompt for the item at `index`, worded as CardView.removalQuestion says
    // whichever way it was asked for.
    function offerRemoval(index: int) {
        removePrompt.get().openFor(index, CardView.removalQuestion(ConfigState.items, index))
    }

    // The pin editor for the item at `index` (a tap on its entry).
    function editPin(index: int, dataHex: string, chipType: string) {
        pinEditor.get().editpin(index, dataHex, chipType)
    }

    delegate: Rectangle {
        id: entry
        required property var item
        // The pin warnings on this item's card.
        required property var warnings
        required property int index

        objectName: "itemEntry_" + index
        width: itemList.width
        // An item without a card still shows its remove button.
        height: Math.max(card.height, removeEntry.height) + 8
        radius: 12
        color: ColorManager.backgroundColor

        // Tab reaches every entry: Return or Space opens its pin editor as a tap does, Delete
        // offers its removal as a long press does.
        activeFocusOnTab: true
        Accessible.role: Accessible.ListItem
        Accessible.name: "Item " + (index + 1) + ": " + (item.name || card.model.kindName || "")
        Accessible.onPressAction: itemList.editPin(entry.index, entry.item.data ?? "", ConfigState.ctype)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                itemList.editPin(entry.index, entry.item.data ?? "", ConfigState.ctype)
            else if (event.key === Qt.Key_Delete)
                itemList.offerRemoval(entry.index)
            else
                return
            event.accepted = true
        }

        MouseArea {
            objectName: "itemEntryArea"
            anchors.fill: parent
            onClicked: itemList.editPin(entry.index, entry.item.data ?? "", ConfigState.ctype)
            onPressAndHold: itemList.offerRemoval(entry.index)
        }

        Configcard {
            id: card
            objectName: "configcard"
            item: entry.item
            warnings: entry.warnings || []
            anchors.verticalCenter: parent.verticalCenter
            x: 4
            width: Math.min(implicitWidth, removeEntry.x - 8)
            onMenu: choice => itemList.showImageMenu(entry.index, entry.item, choice)
            onHeld: itemList.offerRemoval(entry.index)
        }

        // The way to remove an item that shows: it asks first, as a long press does. Tab
        // passes it by: on the entry itself, Delete does the same.
        ToolButton {
            id: removeEntry
            objectName: "removeEntryButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            display: AbstractButton.IconOnly
            icon.source: "qrc:/assets/toolbar/delete.svg"
            icon.color: ColorManager.darkGrey
            Accessible.name: CardView.removeAction(entry.index)
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: itemList.offerRemoval(entry.index)
        }
    }

    // The sheets, menus and dialogs an entry opens are made on first use. Each sits at the
    // list's width, which the pin editor takes as its own.
    component Part: LazyPart {
        width: itemList.width
        height: 0
    }

    Part {
        id: pinEditor
        source: "PinEditor.qml"
        early: true
    }

    Part {
        id: removePrompt
        source: "RemovePrompt.qml"
    }

    Part {
        id: iconMenu
        source: "ItemIconMenu.qml"
        early: true
    }

    Part {
        id: nameDialog
        source: "NameDialog.qml"
        early: true
    }

    Part {
        id: analogDialog
        source: "AnalogRangeDialog.qml"
        early: true
    }

    Part {
        id: sensorDialog
        source: "SensorRangeDialog.qml"
        early: true
    }
}
