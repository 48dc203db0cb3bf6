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

    // The text of an option as its entry lists it.
    function textAt(index: int): string {
        return labels.length > index ? labels[index] : options[index]
    }

    // The longest listed text, which the menu's width is taken from.
    readonly property string longestText: {
        let longest = ""
        let widest = -1
        for (let i = 0; i < options.length; ++i) {
            const advance = metrics.advanceWidth(textAt(i))
            if (advance > widest) {
                widest = advance
                longest = textAt(i)
            }
        }
        return longest
    }

    y: parent ? parent.height : 0
    // At least the box's width, and as wide as the longest text needs within the window; a
    // text the window cannot hold shows whole in a tool tip on its entry.
    width: Math.min(Math.max(parent ? parent.width : 200, widest.implicitWidth),
                    Overlay.overlay ? Overlay.overlay.width - leftMargin - rightMargin : widest.implicitWidth)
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

    // One listed option: a "code" icon and the text, in the menu's style.
    component Entry: ItemDelegate {
        property bool dark
        property zozTextStyle textStyle
        height: 40
        // The whole text of a cut entry shows on hover, on any platform.
        hoverEnabled: true
        font: textStyle.font
        icon.source: "qrc:/assets/toolbar/code-tags.svg"
        icon.color: dark ? ColorManager.white : ColorManager.ZozTextColor
        icon.width: 18
        icon.height: 18
        Material.foreground: textStyle.color
    }

    FontMetrics {
        id: metrics
        font: menu.textStyle.font
    }

    // The longest text as an entry draws it, never shown: its width is the width the menu needs.
    Entry {
        id: widest
        visible: false
        dark: menu.dark
        textStyle: menu.textStyle
        text: menu.longestText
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

        delegate: Entry {
            id: entry
            required property string modelData
            required property int index
            objectName: "option_" + index
            Accessible.name: text
            width: ListView.view.width
            dark: menu.dark
            textStyle: menu.textStyle
            text: menu.labels.length > index ? menu.labels[index] : modelData
            highlighted: ListView.isCurrentItem
            onClicked: menu.choose(entry.index)

            PlainToolTip {
                objectName: "optionWholeText"
                visible: entry.Window.window !== null && menu.opened && entry.implicitWidth > entry.width + 0.5
                         && (entry.hovered || entry.highlighted)
                text: entry.text
            }
        }
    }
}
