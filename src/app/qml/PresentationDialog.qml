pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The frame of the three presentation dialogs: modal, closed by a tap outside, with "OK"
// and a bin that removes the item at their foot. The dialog is bound to the index its item
// had when it opened.
Dialog {
    id: dialog

    property int index: -1
    // The field that has the keyboard focus when the dialog opens.
    property Item firstField

    signal accepting()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 420
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: if (firstField) firstField.forceActiveFocus()

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "okButton"
            Accessible.name: text
            flat: true
            text: "OK"
            onClicked: {
                dialog.accepting()
                dialog.close()
            }
        }
        ToolButton {
            objectName: "deleteButton"
            Accessible.name: "Remove item"
            display: AbstractButton.IconOnly
            icon.source: "qrc:/assets/toolbar/delete.svg"
            icon.color: ColorManager.ZozTextColor
            onClicked: {
                dialog.close()
                ConfigState.removeItem(dialog.index)
            }
        }
        Item { implicitWidth: 8 }
    }
}
