pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// The pop-up menu of a picker: its options in order, each with a "code" icon. It opens just
// below the box it belongs to and scrolls when the options do not fit, by dragging, the wheel or the
// arrow keys; it opens with the current value in view, and Return takes the highlighted option.
Popup {
    id: menu

    property var options: []
    // The texts listed, when they differ from the options (a pin followed by its risk).
    property var labels: []
    // The value the picker shows now: highlighted and in view when the menu opens.
    property string current
    // The presentation pickers draw their menu dark, with white icons and text.
    property bool dark: false
    property zozTextStyle textStyle: dark ? ZOZFont.white14 : ZOZFont.black14

    signal chosen(string option)

    function choose(index: int) {
        if (index < 0 || index >= options.length)
            return
        const option = options[index]
        close()
        chosen(option)
    }

    y: parent ? parent.height : 0
    width: parent ? parent.width : 200
    // At most half the window high; longer lists scroll.
    height: Math.min(optionList.contentHeight + topPadding + bottomPadding,
                     Overlay.overlay ? Math.max(120, Overlay.overlay.height / 2) : 240)
    padding: 0
    margins: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    onOpened: {
        optionList.currentIndex = Math.max(0, options.indexOf(current))
        optionList.positionViewAtIndex(optionList.currentIndex, ListView.Center)
        optionList.forceActiveFocus()
    }

    background: Rectangle {
        color: menu.dark ? "#303030" : ColorManager.white
        radius: 4
        border.color: "#1F000000"
    }

    // Over the modal pin editor the wheel would otherwise never reach the list.
    WheelRelay {
        target: optionList
        active: menu.opened
    }

    ListView {
        id: optionList
        anchors.fill: parent
        objectName: "optionList"
        clip: true
        model: menu.options
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        ScrollIndicator.vertical: ScrollIndicator {}

        Keys.onReturnPressed: menu.choose(currentIndex)
        Keys.onEnterPressed: menu.choose(currentIndex)

        delegate: ItemDelegate {
            id: entry
            required property string modelData
            required property int index
            objectName: "option_" + index
            Accessible.name: text
            width: ListView.view.width
            height: 40
            text: menu.labels.length > index ? menu.labels[index] : modelData
            highlighted: ListView.isCurrentItem
            font: menu.textStyle.font
            icon.source: "qrc:/assets/toolbar/code-tags.svg"
            icon.color: menu.dark ? ColorManager.white : ColorManager.ZozTextColor
            icon.width: 18
            icon.height: 18
            Material.foreground: menu.textStyle.color
            onClicked: menu.choose(entry.index)
        }
    }
}
