pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// The kind catalogue (`deviceboxs`) beside the item list: one row 50 high per kind, its label
// at the left and an add button at the right. A tap on either appends a new item of that
// kind to the list.
Rectangle {
    id: panel
    objectName: "kindPanel"

    color: "#E0E0E0"

    ListView {
        objectName: "kindList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: KindCatalogue.rows

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index

            objectName: "kindRow_" + index
            Accessible.name: modelData.label
            width: ListView.view.width
            height: 50
            leftPadding: 12
            rightPadding: 4
            onClicked: ConfigState.callback(row.modelData.request)

            background: Rectangle {
                color: row.down ? "#14000000" : "#F5F5F5"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#E0E0E0"
                }
            }

            contentItem: RowLayout {
                Label {
                    objectName: "kindLabel"
                    // A name cut short shows whole on hover.
                    ToolTip.visible: truncated && row.hovered
                    ToolTip.text: text
                    text: row.modelData.label
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "kindAddButton"
                    Accessible.name: "Add " + row.modelData.label
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/assets/toolbar/plus.svg"
                    icon.color: ColorManager.ZozTextColor
                    onClicked: ConfigState.callback(row.modelData.request)
                }
            }
        }
    }
}
