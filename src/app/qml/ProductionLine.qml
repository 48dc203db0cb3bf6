pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The production line: one tile per serial port, each board's whole pass (flash, restart,
// identify, upload, register, record) at once on every port, with the work picked once for
// the batch. While the view is open the ports are looked at every 2 s.
Dialog {
    id: view
    objectName: "productionLineView"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width - 32 : 1100
    height: parent ? parent.height - 32 : 780
    modal: true
    focus: true
    // A running batch is stopped first: closing the view must not leave passes behind it.
    closePolicy: line.running ? Popup.NoAutoClose : Popup.CloseOnEscape
    title: "Production line"

    ProductionLineModel {
        id: line
        objectName: "productionLineModel"
        active: view.visible
    }

    Timer {
        objectName: "linePortWatch"
        interval: 2000
        repeat: true
        running: view.visible
        onTriggered: ConfigState.recheckPorts()
    }

    // One figure of the counters row; the row is read as one sentence.
    component Counter: RowLayout {
        id: counter
        property string label
        property string value
        spacing: 4
        Label {
            text: counter.label
            font.pixelSize: 15
            Accessible.ignored: true
        }
        Label {
            objectName: counter.objectName + "Value"
            text: counter.value
            font.bold: true
            font.pixelSize: 18
            Accessible.ignored: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        // The work of the batch, picked once; it cannot change while passes run.
        Flow {
            spacing: 12
            Layout.fillWidth: true
            enabled: !line.running

            CheckBox {
                objectName: "lineFlashBox"
                text: "Flash firmware"
                checked: line.flash
                onToggled: line.flash = checked
            }
            CheckBox {
                objectName: "lineEraseBox"
                text: "Erase"
                enabled: line.flash
                checked: line.erase
                onToggled: line.erase = checked
            }
            ComboBox {
                objectName: "lineBaudBox"
                enabled: line.flash
                model: ["115200", "9600", "57600", "230400", "921600"]
                currentIndex: Math.max(0, find(line.baudRate))
                implicitContentWidthPolicy: ComboBox.WidestText
                onActivated: index => line.baudRate = textAt(index)
            }
            Switch {
                objectName: "lineOnlineSwitch"
                text: line.online ? "Online" : "Offline"
                checked: line.online
                Material.accent: Material.Green
                onToggled: line.online = checked
            }
        }

        // The work as one recipe, whose fingerprint every pass carries, and who runs the
        // line; neither changes while passes run.
        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            PlainLabel {
                objectName: "lineRecipe"
                visible: line.recipe !== ""
                text: line.recipeText
                font.bold: true
                elide: Text.ElideMiddle
                Layout.maximumWidth: 360
            }
            Button {
                objectName: "lineSaveRecipeButton"
                text: line.saveRecipeText
                Accessible.name: text
                flat: true
                onClicked: line.saveRecipe()
            }
            Button {
                objectName: "lineLoadRecipeButton"
                text: line.loadRecipeText
                Accessible.name: text
                flat: true
                enabled: !line.running
                onClicked: line.loadRecipe()
            }
            Item { Layout.fillWidth: true }
            PlainLabel {
                objectName: "lineOperator"
                text: line.operatorText
                font.bold: line.operatorName !== ""
                elide: Text.ElideRight
                Layout.maximumWidth: 320
            }
            Button {
                objectName: "lineChangeOperatorButton"
                text: "Change"
                Accessible.name: "Change the operator"
                flat: true
                enabled: !line.running
                onClicked: line.askOperator()
            }
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            Button {
                objectName: "lineStartAllButton"
                // The look for ports other programs hold runs first (it takes a moment).
                text: line.checkingPorts ? "Checking ports…" : "Start all"
                highlighted: true
                enabled: line.startable > 0 && !line.stopping && !line.checkingPorts
                Accessible.description: line.startBlockedReason
                onClicked: line.startAll()
            }
            Button {
                objectName: "lineStopButton"
                text: line.stopping ? "Stopping…" : "Stop"
                enabled: line.running && !line.stopping
                onClicked: line.stop()
            }
            Switch {
                objectName: "lineAutoStartSwitch"
                text: "Start boards as they are plugged in"
                checked: line.startAsPluggedIn
                onToggled: line.startAsPluggedIn = checked
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                objectName: "lineCounters"
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: line.countersText
                Counter { objectName: "lineDone"; label: "Done:"; value: String(line.done) }
                Counter { objectName: "lineFailed"; label: "Failed:"; value: String(line.failed) }
                Counter { objectName: "lineStopped"; label: "Stopped:"; value: String(line.stopped) }
                Counter { objectName: "lineReruns"; label: "Re-runs:"; value: String(line.reruns) }
                Counter { objectName: "lineReworks"; label: "Rework:"; value: String(line.reworks) }
                Counter { objectName: "lineRate"; label: "Boards per hour:"; value: line.boardsPerHour }
            }
        }

        // Why Start all cannot start: every board would end in the same failure. A line of its
        // own, under the buttons it disables, so a long reason reads whole.
        PlainLabel {
            objectName: "lineStartBlocked"
            visible: line.startBlockedReason !== ""
            text: line.startBlockedReason
            color: ColorManager.denger
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The main screen's item list, as every board of the batch receives it.
            Pane {
                Material.elevation: 1
                Layout.preferredWidth: 240
                Layout.fillHeight: true
                padding: 8

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4
                    Label {
                        text: "Items (" + ConfigState.itemModel.count + ")"
                        font.bold: true
                    }
                    Label {
                        objectName: "lineListNote"
                        text: line.running ? "Read-only while the line runs" : "From the main screen"
                        color: ColorManager.darkGrey
                        font.pixelSize: 12
                    }
                    ListView {
                        objectName: "lineItemList"
                        model: ConfigState.itemModel
                        clip: true
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        ScrollBar.vertical: ScrollBar {}
                        delegate: PlainLabel {
                            required property int index
                            required property var item
                            objectName: "lineItem_" + index
                            width: ListView.view.width
                            text: (index + 1) + ". " + item.name
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            GridView {
                id: tiles
                objectName: "lineTiles"
                model: line
                clip: true
                cellWidth: Math.floor(width / Math.max(1, Math.floor(width / 260)))
                cellHeight: 250
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Shown for as long as tiles lie below the fold, not only while scrolling; not
                // while the view opens, when the grid has yet to get its height.
                ScrollBar.vertical: ScrollBar {
                    objectName: "lineTilesScrollBar"
                    policy: view.opened && tiles.contentHeight > tiles.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                Label {
                    anchors.centerIn: parent
                    visible: tiles.count === 0
                    text: "No serial port: plug in a board"
                    color: ColorManager.darkGrey
                }

                delegate: ProductionTile {
                    width: tiles.cellWidth - 8
                    height: tiles.cellHeight - 8
                    onStartRequested: row => line.start(row)
                    onRerunRequested: row => line.rerun(row)
                    onClearRequested: row => line.clear(row)
                }
            }

            LineYieldPanel { line: line; visible: yieldButton.checked; Layout.preferredWidth: 330; Layout.fillHeight: true }
        }
    }

    // Start all starts the boards at once; a port on any other adapter (a modem, a GPS
    // receiver) only when the operator says so here.
    Dialog {
        id: othersPrompt
        objectName: "lineOthersPrompt"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 460
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: "Ports not on a board adapter"

        PlainLabel {
            objectName: "lineOthersQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            text: line.othersQuestion
        }

        footer: DialogButtonBox {
            Button {
                objectName: "lineStartOthersButton"
                Accessible.name: text
                text: "Start them too"
                flat: true
                onClicked: line.startOthers()
            }
            Button {
                objectName: "lineLeaveOthersButton"
                Accessible.name: text
                text: "Leave them out"
                flat: true
                onClicked: line.leaveOthersOut()
            }
        }
        // Escape leaves them out.
        onClosed: line.leaveOthersOut()
        Connections {
            target: line
            function onOthersAwaitingChanged() {
                if (line.othersAwaiting.length > 0)
                    othersPrompt.open()
                else
                    othersPrompt.close()
            }
        }
    }

    OperatorPrompt {
        lineModel: line
    }

    // Where the shift's passes are logged, and the records still on their way to the shared
    // registry.
    footer: Pane {
        padding: 8
        RowLayout {
            anchors.fill: parent
            spacing: 8
            PlainLabel {
                id: logLine
                objectName: "lineLogPath"
                text: "Station log: " + line.logPath
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                Layout.minimumWidth: 120
                HoverHandler { id: logHover }
                PlainToolTip {
                    text: line.logPath
                    visible: logHover.hovered && logLine.truncated
                }
            }
            Button { id: yieldButton; objectName: "lineYieldButton"; text: "Yield"; checkable: true; flat: true }
            Button {
                objectName: "lineLogFolderButton"
                text: "Show folder"
                Accessible.name: "Show the station log's folder"
                flat: true
                onClicked: line.openLogFolder()
            }
            PlainLabel {
                objectName: "lineOutbox"
                visible: line.outboxWaiting > 0
                text: line.outboxText
                color: ColorManager.denger
            }
            Button {
                objectName: "lineCloseButton"
                text: "Close"
                flat: true
                enabled: !line.running
                onClicked: view.close()
            }
        }
    }
}
