pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// The sensor range dialog (`_showInputDialogminmaxsensors`): name, value type, step, unit,
// Min and Max of a serial sensor. Choosing a value type applies everything at once and keeps
// the dialog open; "OK" applies and closes. The step slider only changes the dialog.
PresentationDialog {
    id: dialog
    objectName: "sensorRangeDialog"

    property string vari
    property string step

    // A stored Min or Max that is not a plain number ("-5", "1.5" from a file) cannot be
    // shown in a digits-only field: it is kept unless the user edits that field.
    property string storedMin
    property string storedMax
    function minText(): string { return minField.edited ? minField.text : storedMin }
    function maxText(): string { return maxField.edited ? maxField.text : storedMax }

    function openFor(itemIndex: int, item: var) {
        index = itemIndex
        nameField.text = item.name ?? ""
        unitField.text = item.Unit ?? ""
        storedMin = item.Min ?? ""
        storedMax = item.Max ?? ""
        minField.text = PresentationView.integerText(storedMin)
        maxField.text = PresentationView.integerText(storedMax)
        minField.edited = false
        maxField.edited = false
        vari = item.vari ?? ""
        step = item.step ?? ""
        stepSlider.value = PresentationView.stepValue(step)
        open()
    }

    function apply() {
        ConfigState.applySensorSettings(index, nameField.text, minText(), maxText(),
                                        unitField.text, step, vari)
    }

    firstField: nameField.input
    onAccepting: apply()

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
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
            objectName: "valueTypePicker"
            shownText: PresentationView.selectorsxxxShown(dialog.vari)
            options: PresentationView.valueTypeOptions
            onChosen: option => {
                dialog.vari = PresentationView.selectorsxxxPassed(option)
                dialog.apply()
            }
        }
        PlainLabel {
            objectName: "stepHeading"
            text: "step:" + dialog.step
            Layout.alignment: Qt.AlignHCenter
        }
        Slider {
            id: stepSlider
            objectName: "stepSlider"
            from: 0.1
            to: 1.0
            stepSize: 0.1
            snapMode: Slider.SnapAlways
            Layout.fillWidth: true
            onMoved: dialog.step = PresentationView.stepText(value)

            // Beside the handle, on the side away from the slider's end, so it covers
            // neither the "step:" heading above nor the field below.
            ToolTip {
                parent: stepSlider.handle
                visible: stepSlider.pressed
                text: stepSlider.value.toFixed(1)
                x: stepSlider.visualPosition > 0.5 ? -width - 8 : parent.width + 8
                y: (parent.height - height) / 2
            }
        }
        DialogField {
            id: unitField
            objectName: "unitField"
            heading: "Unit"
            hint: "Unit"
            // Whatever is typed, the field keeps its first three characters.
            onTextChanged: {
                const cut = PresentationView.unitText(text)
                if (cut !== text)
                    text = cut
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
