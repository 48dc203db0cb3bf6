import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The main screen: the top bar with the actions, the kind panel beside the item list, the
// Upload button and the drawer with everything about the connected device.
Page {
    id: pageKey
    objectName: "config"

    Component.onCompleted: ConfigState.initState()

    header: TopBar {
        onSerialComRequested: drawer.open()
    }

    // The body: the kind panel takes 2 parts of the width and the item list 8 while it is
    // shown; otherwise the item list takes the whole row.
    RowLayout {
        id: body
        objectName: "body"
        anchors.fill: parent
        spacing: 0

        KindPanel {
            visible: ConfigState.kindPanelShown
            Layout.fillHeight: true
            Layout.preferredWidth: body.width * 2 / 10
        }

        ScrollView {
            id: itemListArea
            objectName: "itemListArea"
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: body.width * 8 / 10
            contentWidth: availableWidth
            clip: true

            ItemList {
                width: itemListArea.availableWidth
            }
        }
    }

    RoundButton {
        objectName: "uploadButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        Material.background: ColorManager.white
        icon.source: "qrc:/assets/toolbar/fire.svg"
        icon.color: ColorManager.ZozTextColor
        icon.width: 24
        icon.height: 24
        ToolTip.visible: hovered
        ToolTip.text: "Upload"
        onClicked: ConfigState.upload()
    }

    LoadingOverlay {}

    DeviceDrawer {
        id: drawer
        height: pageKey.Window.height
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: ConfigState.saveZozFile()
    }
    Shortcut {
        sequence: "Ctrl+O"
        onActivated: ConfigState._pickFile()
    }
    Shortcut {
        sequence: "Ctrl+U"
        onActivated: ConfigState.upload()
    }
    Shortcut {
        sequence: "Ctrl+K"
        // The drawer has its own while it is open.
        enabled: !drawer.opened
        onActivated: ConfigState.connectPort()
    }
}
