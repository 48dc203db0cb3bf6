import QtQuick
import QtQuick.Controls

// A button of a question: Return and Enter press it while it has the keyboard, as Space does.
// The prompt's safe choice is its default: highlighted, and given the keyboard as it opens
// (takeKeyboard()), so Return never does more than keep things as they are.
Button {
    id: button

    property bool isDefault: false

    function takeKeyboard() { forceActiveFocus(Qt.PopupFocusReason) }

    flat: true
    highlighted: isDefault
    Accessible.name: text
    Accessible.defaultButton: isDefault
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
}
