pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// One row of the pin editor (`selectors`): the label at the left; at the right a box 200
// wide with the current value and a "code" icon, which opens the row's options below it.
RowLayout {
    id: row

    required property string label
    required property string shown
    required property var options
    // The current value as the box reads it, when it says more ("26 (not on ESP8266)").
    property string shownLabel
    // The options as listed, when they say more than the option (a pin and its risk).
    property var optionLabels: []

    signal chosen(string option)

    spacing: 12

    PlainLabel {
        objectName: "selectorsLabel"
        text: row.label
        font: ZOZFont.black14.font
        color: ZOZFont.black14.color
        elide: Text.ElideRight
        Layout.fillWidth: true
    }

    PickerBox {
        id: box
        objectName: "selectorsBox"
        Accessible.name: row.label + ": " + shownText
        shownText: row.shownLabel.length > 0 ? row.shownLabel : row.shown
        onClicked: menu.open()

        OptionMenu {
            id: menu
            objectName: "selectorsMenu"
            options: row.options
            labels: row.optionLabels
            current: row.shown
            onChosen: option => row.chosen(option)
        }
    }
}
