import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// One port of the production line: its adapter, the stage of its board's pass in words, the
// flasher's progress, the board's id and MAC once known, and the result in green or red.
Pane {
    id: tile
    objectName: "lineTile_" + port

    required property int index
    required property string port
    required property string adapter
    required property string stageText
    required property int progress
    required property string deviceId
    required property string mac
    // "", "done", "failed" or "stopped".
    required property string result
    required property string reason
    // The port of the earlier pass that met the same device id in this batch ("" = none).
    required property string duplicateOf
    required property bool startable
    required property bool hasRun
    // The board left mid-pass: the tile stays until cleared or its port starts a new board.
    required property bool removed
    // A done board may run again (counted as a re-run).
    required property bool canRerun

    signal startRequested(int row)
    signal rerunRequested(int row)
    signal clearRequested(int row)

    readonly property color resultColour: result === "done" ? Material.color(Material.Green)
                                        : result === "failed" || removed ? ColorManager.denger
                                        : result === "stopped" ? Material.color(Material.Orange)
                                        : ColorManager.darkGrey

    Material.elevation: 2
    padding: 10

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        PlainLabel {
            objectName: "tilePort"
            text: tile.port
            font.bold: true
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "tileAdapter"
            text: tile.adapter
            color: ColorManager.darkGrey
            font.pixelSize: 11
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "tileStage"
            text: tile.stageText
            color: tile.resultColour
            font.bold: tile.result !== ""
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ProgressBar {
            objectName: "tileProgress"
            visible: tile.progress >= 0
            value: tile.progress / 100
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "tileDeviceId"
            visible: tile.deviceId !== ""
            text: "Device id: " + tile.deviceId
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "tileMac"
            visible: tile.mac !== ""
            text: "MAC: " + tile.mac
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "tileDuplicate"
            visible: tile.duplicateOf !== ""
            text: "Same device id as the board on " + tile.duplicateOf
            color: ColorManager.denger
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "tileClearButton"
                visible: tile.removed
                text: "Clear"
                Accessible.name: "Clear " + tile.port
                flat: true
                onClicked: tile.clearRequested(tile.index)
            }
            Button {
                objectName: "tileRerunButton"
                visible: tile.result === "done"
                text: "Run again"
                Accessible.name: "Run again on " + tile.port
                flat: true
                enabled: tile.canRerun
                onClicked: tile.rerunRequested(tile.index)
            }
            Button {
                objectName: "tileStartButton"
                visible: tile.result !== "done"
                text: tile.hasRun ? "Retry" : "Start"
                flat: true
                enabled: tile.startable
                onClicked: tile.startRequested(tile.index)
            }
        }
    }
}
