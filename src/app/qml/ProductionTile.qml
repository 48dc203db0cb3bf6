import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// One port of the production line: its adapter, the stage of its board's pass or its result
// in large type, why it failed in words, the flasher's progress, the board's id and MAC once
// known, and whether the line met the board before (rework; its id held for another board's
// MAC is a conflict, in red). Read from across the bench: the result stands out in green or red, and a reason too
// long for the tile is whole in its tool tip. A screen reader hears the tile as its port,
// adapter and stage, then every line it shows.
Pane {
    id: tile
    objectName: "lineTile_" + port

    required property int index
    required property string port
    required property string adapter
    // The stage or result in a word or two; stageText is the whole sentence ("Failed while
    // flashing: …").
    required property string headline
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
    // "rework: pass 3, last done …" for a board met before ("" = a new board).
    required property string rework
    // Its id is held for another board's MAC: the pass fails and records nothing over it.
    required property bool conflict

    signal startRequested(int row)
    signal rerunRequested(int row)
    signal clearRequested(int row)

    readonly property color resultColour: result === "done" ? Material.color(Material.Green)
                                        : result === "failed" || removed || conflict ? ColorManager.denger
                                        : result === "stopped" ? Material.color(Material.Orange)
                                        : ColorManager.darkGrey
    // Every line the tile shows below its headline, whole.
    readonly property string details: {
        let text = "";
        for (const line of [stageLine, reworkLine, idLine, macLine, duplicateLine])
            if (line.visible)
                text += (text.length > 0 ? "\n" : "") + line.text;
        return text;
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: (tile.adapter.length > 0 ? tile.port + ", " + tile.adapter : tile.port) + ": " + tile.headline
    Accessible.description: tile.details

    Material.elevation: 2
    padding: 10

    HoverHandler {
        id: hover
    }
    PlainToolTip {
        objectName: "tileToolTip"
        text: tile.details
        visible: hover.hovered && (stageLine.truncated || reworkLine.truncated || duplicateLine.truncated)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        PlainLabel {
            objectName: "tilePort"
            text: tile.port
            font.bold: true
            font.pixelSize: 15
            elide: Text.ElideMiddle
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        PlainLabel {
            objectName: "tileAdapter"
            text: tile.adapter
            color: ColorManager.darkGrey
            font.pixelSize: 11
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        PlainLabel {
            objectName: "tileStage"
            text: tile.headline
            color: tile.resultColour
            font.bold: true
            font.pixelSize: 26
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        // Why it failed, as much as the tile holds; the rest is in the tool tip.
        PlainLabel {
            id: stageLine
            objectName: "tileReason"
            visible: tile.stageText !== tile.headline
            text: tile.stageText
            color: tile.resultColour
            font.pixelSize: 13
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 4
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        PlainLabel {
            id: reworkLine
            objectName: "tileRework"
            visible: tile.rework !== ""
            text: tile.rework
            color: tile.conflict ? ColorManager.denger : ColorManager.darkGrey
            font.bold: tile.conflict
            font.pixelSize: 13
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        ProgressBar {
            objectName: "tileProgress"
            visible: tile.progress >= 0
            from: 0
            to: 100
            value: Math.max(0, tile.progress)
            Layout.fillWidth: true
            Accessible.name: "Flashing " + tile.port
            // Qt's accessibility layer gives a progress bar no value of its own.
            Accessible.description: Math.round(value) + " %"
        }
        PlainLabel {
            id: idLine
            objectName: "tileDeviceId"
            visible: tile.deviceId !== ""
            text: "Device id: " + tile.deviceId
            font.pixelSize: 13
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        PlainLabel {
            id: macLine
            objectName: "tileMac"
            visible: tile.mac !== ""
            text: "MAC: " + tile.mac
            font.pixelSize: 13
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        // The port it names is what the operator looks for: on a line of its own, whole.
        PlainLabel {
            id: duplicateLine
            objectName: "tileDuplicate"
            visible: tile.duplicateOf !== ""
            text: "Same device id as the board on\n" + tile.duplicateOf
            color: ColorManager.denger
            font.pixelSize: 13
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "tileClearButton"
                visible: tile.removed
                text: "Clear"
                Accessible.name: text + " " + tile.port
                Accessible.description: tile.headline
                flat: true
                onClicked: tile.clearRequested(tile.index)
            }
            Button {
                objectName: "tileRerunButton"
                visible: tile.result === "done"
                text: "Run again"
                Accessible.name: text + " " + tile.port
                Accessible.description: tile.headline
                flat: true
                enabled: tile.canRerun
                onClicked: tile.rerunRequested(tile.index)
            }
            Button {
                objectName: "tileStartButton"
                visible: tile.result !== "done"
                text: tile.hasRun ? "Retry" : "Start"
                Accessible.name: text + " " + tile.port
                Accessible.description: tile.headline
                flat: true
                enabled: tile.startable
                onClicked: tile.startRequested(tile.index)
            }
        }
    }
}
