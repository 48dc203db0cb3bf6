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

    // The side of the bottom right corner the Upload button takes, margins included: the
    // notices keep out of it, and the list scrolls its last entry clear of it.
    readonly property real uploadCorner: uploadButton.width + 2 * uploadButton.anchors.rightMargin

    Component.onCompleted: {
        ConfigState.initWork()
        ConfigState.initLinksAfterFirstFrame(pageKey.Window.window)
    }

    // Opens the drawer, making it on its first use.
    function openDrawer() {
        drawer.get().open()
    }

    header: TopBar {
        onSerialComRequested: pageKey.openDrawer()
    }

    // The body: the kind panel takes 2 parts of the width and the item list 8 while it is
    // shown; otherwise the item list takes the whole row.
    RowLayout {
        id: body
        objectName: "body"
        anchors.fill: parent
        spacing: 0

        // Made the first time it is shown, kept when hidden.
        LazyPart {
            id: kindPanel
            source: "KindPanel.qml"
            active: ConfigState.kindPanelShown
            visible: ConfigState.kindPanelShown
            Layout.fillHeight: true
            Layout.preferredWidth: body.width * 2 / 10
            onLoaded: active = true
        }

        ScrollView {
            id: itemListArea
            objectName: "itemListArea"
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: body.width * 8 / 10
            clip: true

            // The list scrolls itself; the scroll view adds its bars and the wheel.
            ItemList {
                bottomMargin: pageKey.uploadCorner
            }
        }
    }

    // While the list is empty: the two first steps, in the middle of the list area.
    Column {
        objectName: "emptyListHint"
        visible: ConfigState.itemModel.count === 0
        x: body.x + itemListArea.x + (itemListArea.width - width) / 2
        y: body.y + (body.height - height) / 3
        spacing: 12

        component Step: Label {
            font.pixelSize: 16
            color: ColorManager.darkGrey
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Step {
            objectName: "emptyListTitle"
            text: "No items yet"
            font.bold: true
            font.pixelSize: 18
        }
        Step {
            objectName: "connectStep"
            text: "1. Connect a device: open the drawer with the menu button (Serial Com) at the top right and press Connect"
            font.strikeout: ConfigState.deviceConnected
        }
        Step {
            objectName: "addStep"
            text: "2. Add items: press + in the top bar, then pick a kind from the list beside"
        }
    }

    RoundButton {
        id: uploadButton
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
        Accessible.name: ToolTip.text
        onClicked: ConfigState.upload()
    }

    LoadingOverlay {}

    // The ports are looked at every 2 s while the drawer is open (a device plugged in
    // meanwhile shows up) or new devices are connected automatically; never while the port
    // drop-down's menu is open, which lists them itself.
    Timer {
        objectName: "portWatch"
        interval: 2000
        repeat: true
        readonly property DeviceDrawer made: drawer.item as DeviceDrawer
        running: ConfigState.linksStarted && !(made !== null && made.portMenuOpen)
                 && (ConfigState.autoConnectNewDevices || (made !== null && made.opened))
        onTriggered: ConfigState.recheckPorts()
    }

    // The drawer is made on its first use: the menu action, or a press at the window's left
    // edge where a swipe pulls it out.
    LazyPart {
        id: drawer
        source: "DeviceDrawer.qml"
        early: true
        onLoaded: {
            const made = get()
            made.height = Qt.binding(() => pageKey.Window.height)
        }
    }

    MouseArea {
        objectName: "drawerEdge"
        enabled: drawer.status !== Loader.Ready
        visible: enabled
        x: 0
        // As wide as the drawer's own edge margin.
        width: 10
        height: parent.height
        onPositionChanged: mouse => {
            if (mouse.x > width)
                pageKey.openDrawer()
        }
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
        enabled: !(drawer.item && (drawer.item as DeviceDrawer).opened)
        onActivated: ConfigState.connectUnlessFlasherHasPort()
    }
}
