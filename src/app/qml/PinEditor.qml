pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// The pin editor (`editpin`): a sheet from the bottom, half the window high, with one
// `selectors` row per setting of the item's kind. Every choice is written into the item at
// once; there is no confirm step, so dismissing the sheet loses nothing.
Drawer {
    id: sheet
    objectName: "pinEditor"

    // The item the sheet was opened for, and the working copy of its bytes.
    property int index: -1
    property var working: []
    property string chip
    // The list when the sheet opened, whose other items' pins the options mark. A snapshot:
    // a redraw for another field must not rebuild the rows under an open menu, and while the
    // modal sheet is open only it changes the list, in its own item.
    property var listed: []
    readonly property var model: PinEditorView.sheet(working, chip, listed, index)

    function editpin(itemIndex: int, dataHex: string, chipType: string) {
        index = itemIndex
        chip = chipType
        working = PinEditorView.workingCopy(dataHex)
        listed = ConfigState.items
        open()
    }

    // Stores the choice in the working copy, redraws, and hands the whole record back.
    function choose(rowId: int, option: string) {
        working = PinEditorView.choose(working, rowId, option)
        const hex = PinEditorView.hex(working)
        if (hex.length > 0)
            ConfigState.Callback(hex, index)
        // The redraw takes away the row that had the focus; Escape must still close the sheet.
        rowsView.forceActiveFocus()
    }

    edge: Qt.BottomEdge
    // Opened by a tap on an item only, never by a swipe from the window's edge.
    dragMargin: 0
    modal: true
    focus: true
    width: parent ? parent.width : 0
    height: parent ? parent.height / 2 : 0
    padding: 0

    background: Rectangle {
        color: ColorManager.white
        radius: 16
        // Only the top corners are rounded; the bottom edge sits on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // A small gap, then the centred title.
        PlainLabel {
            objectName: "pinEditorTitle"
            text: sheet.model.title
            font: ZOZFont.pagetitleb.font
            color: ZOZFont.pagetitleb.color
            topPadding: 16
            bottomPadding: 8
            Layout.alignment: Qt.AlignHCenter
        }

        ListView {
            id: rowsView
            objectName: "pinEditorRows"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: sheet.model.rows
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: Item {
                id: rowItem
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 52

                Selectors {
                    objectName: "pinRow_" + rowItem.index
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    label: rowItem.modelData.label
                    shown: rowItem.modelData.shown
                    shownLabel: rowItem.modelData.shownLabel
                    options: rowItem.modelData.options
                    optionLabels: rowItem.modelData.labels
                    onChosen: option => sheet.choose(rowItem.modelData.rowId, option)
                }
            }
        }
    }
}
