import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import DazUvezer

// The rounded box 200 wide of a picker: the current value's text followed by a "code" icon.
// A tap on it opens the picker's menu.
AbstractButton {
    id: box

    property string shownText
    property zozTextStyle textStyle: ZOZFont.black14
    property color iconColor: ColorManager.ZozTextColor

    implicitWidth: 200
    implicitHeight: 40
    padding: 8

    background: Rectangle {
        radius: 10
        color: box.down ? "#14000000" : "transparent"
        border.color: "#61000000"
        border.width: 1
    }

    contentItem: Row {
        spacing: 8
        PlainLabel {
            objectName: "pickerShown"
            width: box.availableWidth - 28
            anchors.verticalCenter: parent.verticalCenter
            text: box.shownText
            font: box.textStyle.font
            color: box.textStyle.color
            elide: Text.ElideRight
        }
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: "qrc:/assets/toolbar/code-tags.svg"
            color: box.iconColor
        }
    }
}
