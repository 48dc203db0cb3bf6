pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// Boards done in each hour as columns, oldest first, each hour read as one sentence ("14:00:
// 5 boards done"); every third hour and the last are named under their columns.
Item {
    id: chart
    // Maps of "label", "count", "share" (0 to 1) and "name", as LineYieldModel gives them.
    property var bars: []
    implicitHeight: 84

    Row {
        id: columns
        anchors.fill: parent
        spacing: 2
        readonly property real columnWidth: chart.bars.length > 0
                                            ? Math.max(2, (width - spacing * (chart.bars.length - 1)) / chart.bars.length)
                                            : 0

        Repeater {
            model: chart.bars
            delegate: Item {
                id: column
                required property var modelData
                required property int index
                readonly property bool named: index % 3 === 0 || index === chart.bars.length - 1
                objectName: "yieldHourBar_" + index
                width: columns.columnWidth
                height: columns.height
                Accessible.role: Accessible.StaticText
                Accessible.name: column.modelData.name

                Label {
                    id: countLabel
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: body.top
                    visible: column.modelData.count > 0
                    text: String(column.modelData.count)
                    font.pixelSize: 11
                    Accessible.ignored: true
                }
                Rectangle {
                    id: body
                    anchors.bottom: hourLabel.top
                    anchors.bottomMargin: 2
                    width: parent.width
                    height: Math.max(1, (parent.height - hourLabel.height - countLabel.height - 4) * column.modelData.share)
                    radius: 2
                    color: column.modelData.count > 0 ? Material.color(Material.Green) : ColorManager.darkGrey
                    opacity: column.modelData.count > 0 ? 1 : 0.3
                }
                Label {
                    id: hourLabel
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    text: column.named ? column.modelData.label : ""
                    font.pixelSize: 10
                    color: ColorManager.darkGrey
                    Accessible.ignored: true
                }
            }
        }
    }
}
