pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The drawer from the left with everything about the connected device: the server keys,
// the port, the device's name, company and icon, Connect, the firmware flasher, the history
// of recorded devices, the production line and what the device reported.
Drawer {
    id: drawer
    objectName: "deviceDrawer"
    edge: Qt.LeftEdge
    width: 304

    // A button of the drawer: its own colour, black12 text, at least 60 wide.
    component DrawerButton: Button {
        property color colour
        Material.background: colour
        font.family: ZOZFont.black12.font.family
        font.pixelSize: ZOZFont.black12.font.pixelSize
        font.capitalization: Font.MixedCase
        Material.foreground: ZOZFont.black12.color
        Layout.minimumWidth: 60
        Accessible.name: text
    }

    // One line of what the device reported: a label and a value at most 200 wide and two
    // lines long.
    component StatusRow: RowLayout {
        id: status
        property string label
        property string value
        spacing: 6
        Layout.fillWidth: true
        Label {
            text: status.label
            Layout.alignment: Qt.AlignTop
        }
        PlainLabel {
            objectName: status.objectName + "Value"
            text: status.value
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.maximumWidth: 200
            Layout.fillWidth: true
        }
    }

    // The port drop-down's menu is open: the port watch leaves the list alone meanwhile.
    readonly property bool portMenuOpen: portBox.popup.visible

    ScrollView {
        objectName: "deviceDrawerContent"
        anchors.fill: parent
        contentWidth: availableWidth
        Accessible.role: Accessible.Pane
        Accessible.name: "kkkkk"

        ColumnLayout {
            objectName: "deviceColumn"
            width: drawer.availableWidth
            spacing: 10

            Rectangle {
                objectName: "keysHeader"
                color: ColorManager.ZozTextColor
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 24

                ColumnLayout {
                    id: header
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    RowLayout {
                        Label {
                            text: "Connect With ZOZ Device"
                            font: ZOZFont.white18.font
                            color: ZOZFont.white18.color
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        DrawerButton {
                            objectName: "uploadKeysButton"
                            text: "Upload keys"
                            colour: Material.color(Material.Green)
                            onClicked: ConfigState._pickFilekeys()
                        }
                    }
                    Label {
                        objectName: "keysText"
                        text: "keys:" + ConfigState.serverKeyMasked
                        font: ZOZFont.white18.font
                        color: ZOZFont.white18.color
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        objectName: "serverText"
                        text: "Server:" + ConfigState.server
                        font: ZOZFont.white18.font
                        color: ZOZFont.white18.color
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }

            ComboBox {
                id: portBox
                objectName: "portBox"
                Accessible.name: "Serial port"
                editable: true
                // Each entry shows the adapter beside the path; the field, its completion as
                // a path is typed, and the choice are the path alone.
                model: ConfigState.portChoices
                textRole: "path"
                valueRole: "path"
                // The flasher's reconnect after the device restarts goes to this port.
                enabled: !ConfigState.flasherHasPort
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8

                // The adapter's name is what its USB descriptor says: shown as plain text,
                // as the style's own entry (which guesses rich text) would not.
                delegate: MenuItem {
                    id: portEntry
                    required property var modelData
                    required property int index
                    objectName: "portEntry_" + index
                    width: ListView.view.width
                    text: modelData.label ?? ""
                    highlighted: portBox.highlightedIndex === index
                    hoverEnabled: portBox.hoverEnabled
                    contentItem: PlainLabel {
                        text: portEntry.text
                        font: portEntry.font
                        color: portEntry.Material.foreground
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }

                // The user typed into the field since the last choice.
                property bool typed: false
                // The typed path is another port than the chosen one: the button row offers
                // Connect for it already, so the press that leaves the field never lands on a
                // button that is swapped away under it.
                readonly property bool choosingAnother: typed && editText !== ConfigState.selectedPort

                // The caption is the chosen port, unless the user is typing a path: never the
                // entry's label, whose adapter name would push the port out of the field.
                function showChosen() {
                    if (!typed && editText !== ConfigState.selectedPort)
                        editText = ConfigState.selectedPort
                }
                // The box puts its current entry's path into the field when its list changes,
                // focused or not, which need not be the chosen port; a key typed changes the
                // text before it counts as typed, so the check comes after.
                onEditTextChanged: chosenCheck.restart()
                Timer {
                    id: chosenCheck
                    interval: 0
                    onTriggered: portBox.showChosen()
                }
                // A typed path (a port the list does not know) is taken as it is: on Enter,
                // when the field is left, and by Connect.
                // The choice comes first: the other way round, the row would offer Disconnect
                // again for a moment and a press on Connect would be lost.
                function takeTyped() {
                    if (!typed)
                        return
                    if (editText !== ConfigState.selectedPort)
                        ConfigState.choosePort(editText)
                    typed = false
                }
                Component.onCompleted: showChosen()
                onModelChanged: showChosen()
                onActiveFocusChanged: {
                    if (!activeFocus)
                        takeTyped()
                    showChosen()
                }
                Connections {
                    target: ConfigState
                    function onLinkPortStateChanged() { portBox.showChosen() }
                    function onLinkPortsChanged() { portBox.showChosen() }
                }
                Connections {
                    target: portBox.contentItem
                    ignoreUnknownSignals: true
                    function onTextEdited() { portBox.typed = true }
                }

                popup.onAboutToShow: ConfigState._getPortsAndOpen()
                onActivated: index => {
                    typed = false
                    const path = valueAt(index)
                    ConfigState.choosePort(path)
                    editText = path
                }
                onAccepted: {
                    typed = true
                    takeTyped()
                }

                background: Rectangle {
                    implicitWidth: 120
                    implicitHeight: 48
                    radius: 12
                    color: "white"
                    border.width: portBox.activeFocus ? 2 : 1
                    border.color: portBox.activeFocus ? portBox.Material.accentColor : portBox.Material.hintTextColor
                }
            }

            // The chosen port's adapter, under the port itself; cut at its end when long.
            PlainLabel {
                objectName: "portAdapter"
                readonly property var choices: ConfigState.portChoices
                readonly property var chosen: choices.find(choice => choice.path === ConfigState.selectedPort)
                text: chosen ? chosen.adapter ?? "" : ""
                visible: text.length > 0
                elide: Text.ElideRight
                font.pixelSize: 12
                color: ColorManager.darkGrey
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8
                Layout.topMargin: -6
            }

            ToolButton {
                id: deviceIcon
                objectName: "deviceIcon"
                Accessible.name: "Device icon"
                Layout.preferredWidth: 70
                Layout.preferredHeight: 70
                Layout.alignment: Qt.AlignHCenter
                padding: 0
                display: AbstractButton.IconOnly
                icon.source: Icons.source(ConfigState.icon)
                icon.width: 70
                icon.height: 70
                icon.color: "transparent"

                MouseArea {
                    id: deviceIconArea
                    anchors.fill: parent
                    onClicked: mouse => deviceIconMenu.get().openAt(deviceIconArea.mapToItem(null, mouse.x, mouse.y))
                }
            }

            FloatingLabelField {
                objectName: "deviceNameField"
                placeholderText: "Device Name"
                text: ConfigState.nameEditor
                maximumLength: 30
                selectByMouse: true
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                onTextEdited: ConfigState.setNameText(text)
            }

            FloatingLabelField {
                objectName: "companyNameField"
                placeholderText: "Company Name"
                text: ConfigState.companyEditor
                maximumLength: 30
                selectByMouse: true
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                onTextEdited: ConfigState.setCompanyText(text)
            }

            RowLayout {
                objectName: "connectionRow"
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 8
                DrawerButton {
                    objectName: "connectButton"
                    visible: !ConfigState.portOpen || portBox.choosingAnother
                    text: "Connect"
                    colour: Material.color(Material.Green)
                    onClicked: drawer.connectPort()
                }
                DrawerButton {
                    objectName: "disconnectButton"
                    visible: ConfigState.portOpen && !portBox.choosingAnother
                    text: "Disconnect"
                    colour: ColorManager.denger
                    onClicked: ConfigState.closePort()
                }
                DrawerButton {
                    objectName: "refreshButton"
                    visible: ConfigState.portOpen && !portBox.choosingAnother
                    text: "Refresh"
                    colour: Material.color(Material.Yellow)
                    onClicked: ConfigState.refreshPressed()
                }
            }

            Switch {
                id: autoConnectSwitch
                objectName: "autoConnectSwitch"
                Accessible.name: text
                text: "Connect new devices automatically"
                // The text wraps rather than being cut: the drawer is narrow.
                contentItem: Label {
                    leftPadding: autoConnectSwitch.indicator.width + autoConnectSwitch.spacing
                    text: autoConnectSwitch.text
                    font: autoConnectSwitch.font
                    wrapMode: Text.WordWrap
                    verticalAlignment: Text.AlignVCenter
                }
                checked: ConfigState.autoConnectNewDevices
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                onToggled: ConfigState.setAutoConnectNewDevices(checked)
            }

            RowLayout {
                objectName: "flasherRow"
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 8
                DrawerButton {
                    objectName: "uploadFirmwareButton"
                    text: "Upload Firmware"
                    colour: ColorManager.ZozTextColor
                    onClicked: ConfigState.uploadFirmware()
                }
                ComboBox {
                    objectName: "baudBox"
                    Accessible.name: "Baud rate"
                    model: ["115200", "9600", "57600", "230400", "921600"]
                    // find() reads the list, which comes after the first look: the count makes
                    // the look again once it is there.
                    currentIndex: count > 0 ? Math.max(0, find(ConfigState.selectedBaudRate)) : 0
                    // Wide enough for every rate, 115200 and 921600 included.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    onActivated: index => ConfigState.setSelectedBaudRate(textAt(index))
                }
                ColumnLayout {
                    spacing: 0
                    Label {
                        text: "Erase"
                        Layout.alignment: Qt.AlignHCenter
                    }
                    CheckBox {
                        objectName: "eraseBox"
                        Accessible.name: "Erase"
                        checked: ConfigState.eraseFlash
                        onToggled: ConfigState.setEraseFlash(checked)
                    }
                }
            }

            DrawerButton {
                objectName: "deviceHistoryButton"
                text: "Device history"
                colour: ColorManager.ZozTextColor
                Layout.leftMargin: 8
                onClicked: deviceHistory.get().open()
            }

            DrawerButton {
                objectName: "productionLineButton"
                text: "Production line"
                colour: ColorManager.ZozTextColor
                Layout.leftMargin: 8
                onClicked: {
                    drawer.close()
                    productionLine.get().open()
                }
            }

            ProgressBar {
                objectName: "flasherProgress"
                visible: ConfigState.flasherProgress >= 0
                value: ConfigState.flasherProgress / 100
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
            }

            ColumnLayout {
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: 16
                spacing: 8
                StatusRow {
                    objectName: "portState"
                    label: "Port State:"
                    value: ConfigState.portStatus
                }
                StatusRow {
                    objectName: "widgetHash"
                    label: "widget hash:"
                    value: ConfigState.hash
                }
                StatusRow {
                    objectName: "inState"
                    label: "in state:"
                    // A long flasher line shows its first 50 characters.
                    value: ConfigState.flasherText.length > 50
                           ? ConfigState.flasherText.substring(0, 50) + "..."
                           : ConfigState.flasherText
                }
                StatusRow {
                    objectName: "macRow"
                    label: "mac:"
                    value: ConfigState.macaddress
                }
                StatusRow {
                    objectName: "deviceIdRow"
                    label: "Device id:"
                    value: ConfigState.deviceid
                }
                StatusRow {
                    objectName: "chipRow"
                    label: "chip:"
                    value: ConfigState.ctype
                }
            }
        }
    }

    // Connect with the path in the port field, typed or chosen; while the flasher has the
    // port, the program says why it waits and the port stays the flasher's.
    function connectPort() {
        portBox.takeTyped()
        ConfigState.connectUnlessFlasherHasPort()
    }

    // The window's Ctrl+K is blocked while the drawer is open; this one stands in for it.
    Shortcut {
        sequence: "Ctrl+K"
        enabled: drawer.opened
        onActivated: drawer.connectPort()
    }

    // Made on their first use.
    LazyPart {
        id: deviceIconMenu
        source: "DeviceIconMenu.qml"
    }
    LazyPart {
        id: deviceHistory
        objectName: "deviceHistoryPart"
        source: "DeviceHistory.qml"
    }
    LazyPart {
        id: productionLine
        objectName: "productionLinePart"
        source: "ProductionLine.qml"
    }
}
