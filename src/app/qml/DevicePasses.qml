pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// A unit's story: every pass of one device on record, newest first, each with its time (the
// computer's), station, operator, port and adapter, result, the stage it ended in, why, and
// how long each stage took.
Dialog {
    id: view
    objectName: "devicePassesView"
    // The history's passes of the device it opened.
    property DevicePassesModel passes

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 96 : 760, 760)
    height: parent ? parent.height - 96 : 600
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: view.passes ? "Passes of " + view.passes.deviceId : ""

    // One fact of a pass: its name in grey, then its value.
    component Fact: PlainLabel {
        property string name
        property string value
        visible: value !== ""
        text: name + " " + value
        elide: Text.ElideRight
        Layout.maximumWidth: 260
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        PlainLabel {
            objectName: "passesStatus"
            text: view.passes ? view.passes.status : ""
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ListView {
            objectName: "passesList"
            model: view.passes
            clip: true
            spacing: 6
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}

            delegate: Pane {
                id: pass
                required property int index
                required property string time
                required property string station
                required property string operatorName
                required property string port
                required property string adapter
                required property string result
                required property string stage
                required property string reason
                required property string durations
                objectName: "passesRow_" + index
                width: ListView.view.width
                padding: 8
                Material.elevation: 1

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 2
                    RowLayout {
                        spacing: 12
                        PlainLabel { objectName: "passTime"; text: pass.time; font.bold: true }
                        PlainLabel {
                            objectName: "passResult"
                            text: pass.result
                            font.bold: true
                            color: pass.result === "done" ? Material.color(Material.Green) : ColorManager.denger
                        }
                        PlainLabel {
                            objectName: "passStage"
                            visible: pass.stage !== pass.result
                            text: "at " + pass.stage
                        }
                    }
                    Flow {
                        spacing: 14
                        Layout.fillWidth: true
                        Fact { objectName: "passStation"; name: "Station"; value: pass.station }
                        Fact { objectName: "passOperator"; name: "Operator"; value: pass.operatorName }
                        Fact { objectName: "passPort"; name: "Port"; value: pass.port }
                        Fact { objectName: "passAdapter"; name: "Adapter"; value: pass.adapter }
                    }
                    PlainLabel {
                        objectName: "passReason"
                        visible: pass.reason !== ""
                        text: pass.reason
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        objectName: "passDurations"
                        visible: pass.durations !== ""
                        text: pass.durations
                        color: ColorManager.darkGrey
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        Button {
            objectName: "passesCloseButton"
            Accessible.name: text
            text: "Close"
            flat: true
            onClicked: view.close()
        }
    }
}
