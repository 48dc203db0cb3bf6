pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// The analog range dialog (`_showInputDialogminmax`): name, mode, Min and Max of an analog
// sensor. Choosing a mode applies everything at once and keeps the dialog open; "OK"
// applies and closes. Field edits not applied are dropped by a tap outside.
PresentationDialog {
    id: dialog
    objectName: "analogRangeDialog"

    property int mode: 0

    function openFor(itemIndex: int, item: var) {
        index = itemIndex
        nameField.text = item.name ?? ""
        minField.text = PresentationView.integerText(item.Min ?? "")
        maxField.text = PresentationView.integerText(item.Max ?? "")
        mode = PresentationView.analogMode(item.data ?? "")
        open()
    }

    function apply() {
        ConfigState.applyAnalogSettings(index, nameField.text, minField.text, maxField.text, mode)
    }

    firstField: nameField.input
    onAccepting: apply()

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        DialogField {
            id: nameField
            objectName: "nameField"
            heading: "Name"
            hint: "Name"
        }
        Label {
            text: "Type"
            Layout.alignment: Qt.AlignHCenter
        }
        PresentationPicker {
            objectName: "modePicker"
            shownText: PresentationView.selectorsxShown(String(dialog.mode))
            options: PresentationView.analogModeMenu
            onChosen: option => {
                dialog.mode = PresentationView.analogModeNumber(PresentationView.selectorsxPassed(option))
                dialog.apply()
            }
        }
        DialogField {
            id: minField
            objectName: "minField"
            heading: "Min"
            hint: "Min"
            digitsOnly: true
        }
        DialogField {
            id: maxField
            objectName: "maxField"
            heading: "MAX"
            hint: "Max"
            digitsOnly: true
        }
    }
}
