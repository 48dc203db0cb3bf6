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

    // A stored Min or Max that is not a plain number ("-5", "1.5" from a file) cannot be
    // shown in a digits-only field: it is kept unless the user edits that field.
    property string storedMin
    property string storedMax
    function minText(): string { return minField.edited ? minField.text : storedMin }
    function maxText(): string { return maxField.edited ? maxField.text : storedMax }

    function openFor(itemIndex: int, item: var) {
        index = itemIndex
        nameField.text = item.name ?? ""
        storedMin = item.Min ?? ""
        storedMax = item.Max ?? ""
        minField.text = PresentationView.integerText(storedMin)
        maxField.text = PresentationView.integerText(storedMax)
        minField.edited = false
        maxField.edited = false
        mode = PresentationView.analogMode(item.data ?? "")
        open()
    }

    function apply() {
        ConfigState.applyAnalogSettings(index, nameField.text, minText(), maxText(), mode)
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
            hint: text === "" && !edited && dialog.storedMin !== "" ? dialog.storedMin : "Min"
            digitsOnly: true
        }
        DialogField {
            id: maxField
            objectName: "maxField"
            heading: "MAX"
            hint: text === "" && !edited && dialog.storedMax !== "" ? dialog.storedMax : "Max"
            digitsOnly: true
        }
    }
}
