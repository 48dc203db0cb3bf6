import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The top bar: no title and no leading button, the actions at its right end.
ToolBar {
    id: bar

    signal serialComRequested()

    // One action of the bar: an icon in the orange of the program and its tooltip.
    component BarAction: ToolButton {
        property string tip
        Accessible.name: tip
        icon.color: ColorManager.ZozTextColor
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillWidth: true }

        Label {
            objectName: "onlineModeLabel"
            text: ConfigState.onlinemode ? "Online Mode" : "Offline Mode"
            font.pixelSize: 16
            font.bold: true
        }
        Switch {
            objectName: "onlineModeSwitch"
            Accessible.name: "Online Mode"
            checked: ConfigState.onlinemode
            Material.accent: Material.Green
            onToggled: ConfigState.setOnlinemode(checked)
        }
        BarAction {
            objectName: "cleanAction"
            tip: "Clean"
            icon.source: "qrc:/assets/toolbar/broom.svg"
            onClicked: ConfigState.clean()
        }
        BarAction {
            objectName: "addAction"
            tip: "Add Item"
            icon.source: "qrc:/assets/toolbar/plus-circle.svg"
            onClicked: ConfigState.toggleKindPanel()
        }
        BarAction {
            objectName: "saveZozAction"
            tip: "Save Zoz File"
            icon.source: "qrc:/assets/toolbar/content-save.svg"
            onClicked: ConfigState.saveZozFile()
        }
        BarAction {
            objectName: "loadZozAction"
            tip: "Load Zoz File"
            icon.source: "qrc:/assets/toolbar/download.svg"
            onClicked: ConfigState._pickFile()
        }
        BarAction {
            objectName: "saveWidgetAction"
            tip: "Save Widget"
            icon.source: "qrc:/assets/toolbar/widgets.svg"
            onClicked: ConfigState._savewidget()
        }
        BarAction {
            objectName: "exportAction"
            tip: "EXPORT DATA"
            icon.source: "qrc:/assets/toolbar/widgets.svg"
            onClicked: ConfigState._exportCache()
        }
        BarAction {
            objectName: "importAction"
            tip: "IMPORT DATA"
            icon.source: "qrc:/assets/toolbar/widgets.svg"
            onClicked: ConfigState._importCache()
        }
        BarAction {
            objectName: "saveBothAction"
            tip: "Save Both Files"
            icon.source: "qrc:/assets/toolbar/folder-multiple.svg"
            onClicked: ConfigState._saveBoth()
        }
        BarAction {
            objectName: "loadWidgetAction"
            tip: "Load Widget"
            icon.source: "qrc:/assets/toolbar/widgets-outline.svg"
            onClicked: ConfigState._loadWidget()
        }
        BarAction {
            objectName: "serialComAction"
            tip: "Serial Com"
            icon.source: "qrc:/assets/toolbar/menu.svg"
            onClicked: bar.serialComRequested()
        }
    }
}
