pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import DazUvezer

// The picker of a range dialog (`selectorsx`, `selectorsxxx`): the box with the current
// value, which opens a dark menu of the options below it.
PickerBox {
    id: picker

    // The options as the menu lists them.
    property var options: []

    signal chosen(string option)

    Layout.alignment: Qt.AlignHCenter
    Accessible.name: shownText
    onClicked: menu.open()

    OptionMenu {
        id: menu
        objectName: picker.objectName + "Menu"
        dark: true
        options: picker.options
        onChosen: option => picker.chosen(option)
    }
}
