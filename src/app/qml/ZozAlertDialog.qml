import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// The form the completion and error dialogs share: the text as a centred title, a thin rule,
// and one "Ok" that closes this dialog only. A click outside closes it too.
Dialog {
    id: dialog

    required property string text
    property zozTextStyle textStyle: ZOZFont.black14
    readonly property real ruleWidth: Math.max(0, (parent ? parent.width : 0) - 150)

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: ruleWidth + leftPadding + rightPadding

    background: Rectangle {
        radius: 25
        color: ColorManager.white
    }

    header: PlainLabel {
        objectName: "dialogTitle"
        text: dialog.text
        font: dialog.textStyle.font
        color: dialog.textStyle.color
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
    }

    contentItem: Item {
        implicitWidth: dialog.ruleWidth
        implicitHeight: 1
        Rectangle {
            objectName: "dialogRule"
            width: dialog.ruleWidth
            height: 1
            color: ColorManager.darkGrey
        }
    }

    footer: Item {
        implicitHeight: okButton.implicitHeight + 16
        Item {
            width: 200
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            Button {
                id: okButton
                objectName: "okButton"
                Accessible.name: text
                anchors.centerIn: parent
                flat: true
                text: "Ok"
                font: ZOZFont.black14.font
                Material.foreground: ZOZFont.black14.color
                onClicked: dialog.close()
                // Material writes button texts in capitals; this one reads "Ok" as written.
                contentItem: Label {
                    objectName: "okLabel"
                    text: okButton.text
                    font: ZOZFont.black14.font
                    color: ZOZFont.black14.color
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
