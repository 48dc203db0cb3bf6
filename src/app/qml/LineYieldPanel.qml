pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The line's yield at a glance, beside the tiles: first-pass yield, boards per hour with the
// boards done in each hour, and the failures by stage, port or adapter. Counted from the
// station log, or with a shared registry from the line's passes, again as each pass ends and
// once a minute while the panel shows.
Pane {
    id: panel
    objectName: "lineYieldPanel"
    // The Production line whose passes count.
    property ProductionLineModel line
    // The failures' chart: 0 by stage, 1 by port, 2 by adapter.
    property int failuresBy: 0
    Material.elevation: 1
    padding: 12

    LineYieldModel {
        id: figures
        objectName: "lineYieldModel"
        line: panel.line
        active: panel.visible
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Label {
                text: "Shift from"
            }
            TextField {
                id: shiftField
                objectName: "yieldShiftField"
                placeholderText: "hh:mm"
                Accessible.name: "Shift start, hh:mm; empty: since the view opened"
                text: figures.shiftStart
                inputMethodHints: Qt.ImhTime
                validator: RegularExpressionValidator { regularExpression: /^$|^([01]?[0-9]|2[0-3]):[0-5][0-9]$/ }
                Layout.preferredWidth: 72
                onEditingFinished: figures.shiftStart = text
            }
            Switch {
                objectName: "yieldWholeLineSwitch"
                text: "Whole line"
                visible: figures.lineAvailable
                checked: figures.wholeLine
                onToggled: figures.wholeLine = checked
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                running: figures.counting
                implicitWidth: 24
                implicitHeight: 24
            }
        }

        // The big figure, read as one sentence.
        ColumnLayout {
            objectName: "yieldFigure"
            spacing: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: figures.yieldText
            Label {
                text: "First-pass yield"
                font.pixelSize: 15
                Accessible.ignored: true
            }
            RowLayout {
                spacing: 10
                Label {
                    objectName: "yieldFigureValue"
                    text: figures.yieldFigure
                    font.pixelSize: 40
                    font.bold: true
                    Accessible.ignored: true
                }
                Label {
                    text: figures.yieldDetail
                    font.pixelSize: 18
                    color: ColorManager.darkGrey
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 8
                    Accessible.ignored: true
                }
            }
        }

        PlainLabel {
            objectName: "yieldRate"
            text: figures.rateText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "yieldPasses"
            text: figures.passesText
            color: ColorManager.darkGrey
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Label {
            text: "Boards done by hour"
            font.bold: true
        }
        HourColumns {
            objectName: "yieldHours"
            bars: figures.hourBars
            Layout.fillWidth: true
            Layout.preferredHeight: 84
        }

        Label {
            text: "Failures by"
            font.bold: true
        }
        TabBar {
            id: failureTabs
            objectName: "yieldFailureTabs"
            currentIndex: panel.failuresBy
            Layout.fillWidth: true
            onCurrentIndexChanged: panel.failuresBy = currentIndex
            TabButton { objectName: "yieldByStage"; text: "Stage"; Accessible.name: "Failures by stage" }
            TabButton { objectName: "yieldByPort"; text: "Port"; Accessible.name: "Failures by port" }
            TabButton { objectName: "yieldByAdapter"; text: "Adapter"; Accessible.name: "Failures by adapter" }
        }
        YieldBars {
            objectName: "yieldFailures"
            barName: ["yieldStageBar", "yieldPortBar", "yieldAdapterBar"][panel.failuresBy]
            bars: [figures.stageBars, figures.portBars, figures.adapterBars][panel.failuresBy]
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }

        PlainLabel {
            objectName: "yieldSource"
            text: figures.sourceText
            color: ColorManager.darkGrey
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "yieldProblem"
            visible: text !== ""
            text: figures.problemText
            color: ColorManager.denger
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
