pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// The card of one item (`Configcard`): a white box one tenth of the window high with the
// item's id, its name button and icon, the name of its kind and a summary of its values.
// An item whose kind has no template draws nothing at all.
Item {
    id: card

    required property var item
    // The reasons of the pin findings that involve the item: a mark, and the reasons on
    // hover or tap.
    property var warnings: []
    // `onmenu`: "name" from the name button, "Icon" from the icon.
    signal menu(string choice)
    // A long press on the name button or the icon, as anywhere else on the entry.
    signal held()

    readonly property var model: CardView.card(item)
    readonly property real windowWidth: Window.width
    readonly property real windowHeight: Window.height
    readonly property real gapWidth: windowWidth / 50

    visible: !model.empty
    implicitWidth: windowWidth
    implicitHeight: model.empty ? 0 : windowHeight / 10

    component CardText: PlainLabel {
        font: ZOZFont.black12.font
        color: ZOZFont.black12.color
    }

    // One line of a column of texts, by its place in `lines`.
    component CardLine: CardText {
        required property int index
        property var lines: []
        objectName: "cardLine"
        text: lines[index] ?? ""
    }

    component NameButton: Button {
        id: nameButton
        objectName: "nameButton"
        width: 150
        text: card.model.buttonName ?? ""
        // An item not named yet still has a button that names it.
        Accessible.name: text.length > 0 ? text : "Name"
        // The item's name exactly as the user wrote it.
        font.capitalization: Font.MixedCase
        Material.background: ColorManager.ZozSplashColor
        // The style's button text guesses rich text, and an image named in it is looked up
        // without a QML context, which ends the program: a name is shown as plain text.
        contentItem: PlainLabel {
            text: nameButton.text
            font: nameButton.font
            color: nameButton.Material.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        onClicked: card.menu("name")
        onPressAndHold: card.held()
    }

    component CardIcon: ToolButton {
        readonly property url imageSource: icon.source
        objectName: "cardIcon"
        Accessible.name: "Icon"
        width: card.windowWidth / 7
        height: card.windowHeight / 25
        padding: 0
        display: AbstractButton.IconOnly
        icon.source: card.model.iconSource ?? ""
        icon.width: card.model.iconWidth ?? 0
        icon.height: card.windowHeight / 25
        // The images carry their own colours.
        icon.color: "transparent"
        onClicked: card.menu("Icon")
        onPressAndHold: card.held()
    }

    Rectangle {
        objectName: "cardBox"
        anchors.fill: parent
        visible: !card.model.empty
        color: ColorManager.white
        border.color: "#BDBDBD"
        border.width: 1
        radius: 10
    }

    // The parts keep clear of the card's rounded border.
    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        visible: !card.model.empty

        CardText {
            objectName: "idLabel"
            visible: card.model.general ?? false
            width: 40
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: card.model.idLabel ?? ""
        }

        SpreadRow {
            objectName: "cardRow"
            width: parent.width - ((card.model.general ?? false) ? 40 : 0)
            height: parent.height

            // Counted models: a changed item redraws only the texts that changed, and its
            // buttons and labels stay (a model given as a list would make them all anew).
            Repeater {
                model: card.model.parts?.length ?? 0

                delegate: Item {
                    id: part
                    required property int index
                    readonly property var modelData: card.model.parts?.[index] ?? {}
                    readonly property string kind: modelData.kind ?? ""
                    readonly property var lines: modelData.lines ?? []
                    readonly property bool scrolls: modelData.scrolls ?? false

                    implicitWidth: kind === "gap" ? card.gapWidth : shown.implicitWidth
                    implicitHeight: kind === "gap" ? 1 : shown.implicitHeight
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

                    Row {
                        id: shown
                        spacing: 4
                        Repeater {
                            model: part.kind === "controls" || part.kind === "button" ? 1 : 0
                            delegate: NameButton { anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
                        }
                        Repeater {
                            model: part.kind === "controls" || part.kind === "icon" ? 1 : 0
                            delegate: CardIcon { anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
                        }
                        Repeater {
                            model: part.kind === "column" && !part.scrolls ? 1 : 0
                            delegate: Column {
                                Repeater {
                                    model: part.lines.length
                                    delegate: CardLine { lines: part.lines }
                                }
                            }
                        }
                        Repeater {
                            model: part.kind === "column" && part.scrolls ? 1 : 0
                            delegate: Flickable {
                                width: scrolled.implicitWidth
                                height: Math.min(scrolled.implicitHeight, card.height - 4)
                                contentHeight: scrolled.implicitHeight
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                Column {
                                    id: scrolled
                                    Repeater {
                                        model: part.lines.length
                                        delegate: CardLine { lines: part.lines }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    AbstractButton {
        id: warningMark
        objectName: "pinWarningMark"
        Accessible.name: "Pin warnings"
        Accessible.description: card.warnings.join("\n")
        visible: !card.model.empty && card.warnings.length > 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 3
        width: 20
        height: 20
        hoverEnabled: true
        // A tap keeps the reasons open, for screens without a pointer to hover with.
        checkable: true
        background: Rectangle {
            radius: 10
            color: "#F57C00"
        }
        contentItem: Label {
            text: "!"
            color: ColorManager.white
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        PlainToolTip {
            objectName: "pinWarningReasons"
            visible: warningMark.visible && (warningMark.hovered || warningMark.checked)
            text: card.warnings.join("\n")
        }
    }
}
