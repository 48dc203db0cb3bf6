pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// Failures as horizontal bars, most first: the key, its bar, its count. Each bar is read as
// one sentence ("flashing: 3 failures").
ColumnLayout {
    id: chart
    // Maps of "label", "count", "share" (0 to 1) and "name", as LineYieldModel gives them.
    property var bars: []
    // The bars' objectNames begin with this.
    property string barName: "yieldBar"
    property string emptyText: "No failures"
    spacing: 4

    PlainLabel {
        visible: chart.bars.length === 0
        text: chart.emptyText
        color: ColorManager.darkGrey
    }

    Repeater {
        model: chart.bars
        delegate: RowLayout {
            id: bar
            required property var modelData
            required property int index
            objectName: chart.barName + "_" + index
            spacing: 6
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.modelData.name

            PlainLabel {
                text: bar.modelData.label
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 110
                Accessible.ignored: true
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 18
                Rectangle {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height
                    width: Math.max(3, parent.width * bar.modelData.share)
                    radius: 2
                    color: ColorManager.denger
                }
            }
            Label {
                text: String(bar.modelData.count)
                font.bold: true
                Layout.preferredWidth: 28
                Accessible.ignored: true
            }
        }
    }
}
