import QtQuick
import QtQuick.Controls

// A text field whose hint stays above the text as a small label once the field is filled:
// a filled field still says what it holds.
TextField {
    id: field

    topPadding: 22
    // The hint names the field for a screen reader, also once it is filled.
    Accessible.name: placeholderText

    Label {
        objectName: field.objectName + "Label"
        visible: field.text.length > 0
        text: field.placeholderText
        x: field.leftPadding
        y: 4
        font.pixelSize: 11
        color: field.placeholderTextColor
    }
}
