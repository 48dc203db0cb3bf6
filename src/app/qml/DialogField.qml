import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A centred heading over a text field with a hint, as the presentation dialogs show each
// value. `digitsOnly` refuses everything but 0 to 9. `edited` turns true when the user
// changes the text (not when the dialog fills it in); the dialog clears it on opening.
ColumnLayout {
    id: field

    property string heading
    property alias text: textInput.text
    property alias hint: textInput.placeholderText
    property bool digitsOnly: false
    property bool edited: false
    readonly property TextField input: textInput

    spacing: 2
    Layout.fillWidth: true

    Label {
        visible: field.heading.length > 0
        text: field.heading
        Layout.alignment: Qt.AlignHCenter
    }
    TextField {
        id: textInput
        objectName: field.objectName + "Input"
        Accessible.name: field.heading.length > 0 ? field.heading : field.hint
        selectByMouse: true
        validator: field.digitsOnly ? digits : null
        onTextEdited: field.edited = true
        Layout.fillWidth: true

        RegularExpressionValidator {
            id: digits
            regularExpression: /[0-9]*/
        }
    }
}
