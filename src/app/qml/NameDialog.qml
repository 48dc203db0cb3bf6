pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import DazUvezer

// The name dialog (`_showInputDialog`): one field with the item's name. "OK" stores the
// text exactly as typed, the empty text included.
PresentationDialog {
    id: dialog
    objectName: "nameDialog"

    function openFor(itemIndex: int, item: var) {
        index = itemIndex
        nameField.text = item.name ?? ""
        open()
    }

    firstField: nameField.input
    onAccepting: ConfigState.setItemName(index, nameField.text)

    ColumnLayout {
        anchors.fill: parent
        DialogField {
            id: nameField
            objectName: "nameField"
            hint: "Name"
        }
    }
}
