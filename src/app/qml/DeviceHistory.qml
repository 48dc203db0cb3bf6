pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DazUvezer

// The devices recorded in data.json, newest upload first, with a search over id, MAC and
// hash and an export of the rows shown. data.json keeps each device's key under "mac"; the
// MAC column shows the address that key carries, as the drawer does. The file is read each time the view opens and again
// when an upload records a device while it is open. With a shared registry configured the
// rows are every station's, read from the server a page at a time as the list is scrolled,
// with a column for the station; when the server cannot be read, this station's data.json can
// be shown in their place. A row opens the device's passes, newest first.
Dialog {
    id: view
    objectName: "deviceHistoryView"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 900, 900)
    height: parent ? parent.height - 48 : 700
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Device history"

    DeviceHistoryModel {
        id: history
        objectName: "deviceHistoryModel"
    }

    onAboutToShow: history.open()
    onOpened: searchField.forceActiveFocus()

    Connections {
        target: ConfigState
        enabled: view.visible
        function onDeviceRecorded() { history.reload() }
    }

    // One cell of a row or of the header, elided in the middle (ids and hashes differ at both ends).
    component Cell: PlainLabel {
        elide: Text.ElideMiddle
        Layout.preferredWidth: 1
        Layout.fillWidth: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            TextField {
                id: searchField
                objectName: "historySearchField"
                placeholderText: "Search id, MAC or hash"
                Accessible.name: placeholderText
                selectByMouse: true
                Layout.fillWidth: true
                onTextChanged: history.search = text
            }
            Button {
                objectName: "historyExportButton"
                Accessible.name: text
                text: "Export CSV"
                enabled: history.count > 0
                onClicked: history.exportCsv()
            }
        }

        // When the shared registry cannot be read, this station's own data.json is offered
        // in its place, and the registry again once it is shown.
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            PlainLabel {
                objectName: "historyStatus"
                text: history.status
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Button {
                objectName: "historyLocalButton"
                Accessible.name: text
                text: "Show this station's data.json"
                flat: true
                visible: history.offerLocal
                onClicked: history.local = true
            }
            Button {
                objectName: "historySharedButton"
                Accessible.name: text
                text: "Show the shared registry"
                flat: true
                visible: history.local
                onClicked: history.local = false
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Cell { text: "Device id"; font.bold: true; Layout.preferredWidth: 2 }
            Cell { objectName: "historyMacHeader"; text: "MAC address"; font.bold: true; Layout.preferredWidth: 2 }
            Cell { text: "Widget hash"; font.bold: true; Layout.preferredWidth: 3 }
            Cell { text: "Last upload (UTC)"; font.bold: true; Layout.preferredWidth: 2 }
            Cell {
                objectName: "historyStationHeader"
                text: "Station"
                font.bold: true
                visible: history.shared
                Layout.preferredWidth: 2
            }
        }

        ListView {
            id: list
            objectName: "historyList"
            model: history
            clip: true
            reuseItems: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}
            // The next page of the shared registry is asked for as the last rows come into view.
            onAtYEndChanged: if (atYEnd) history.loadMore()

            delegate: RowLayout {
                id: row
                required property int index
                required property string deviceId
                required property string mac
                required property string hash
                required property string uploaded
                required property string station
                objectName: "historyRow_" + index
                width: ListView.view.width
                spacing: 8
                // The row opens the device's passes.
                Accessible.role: Accessible.Button
                Accessible.name: "Passes of " + row.deviceId
                Accessible.onPressAction: passesOf.openFor(row.index)
                TapHandler { onTapped: passesOf.openFor(row.index) }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                Cell { objectName: "historyId"; text: row.deviceId; Layout.preferredWidth: 2 }
                Cell { objectName: "historyMac"; text: row.mac === "" ? "—" : row.mac; Layout.preferredWidth: 2 }
                Cell { objectName: "historyHash"; text: row.hash; Layout.preferredWidth: 3 }
                Cell {
                    objectName: "historyUploaded"
                    text: row.uploaded === "" ? "—" : row.uploaded.replace("T", " ").replace("Z", "")
                    Layout.preferredWidth: 2
                }
                Cell {
                    objectName: "historyStation"
                    text: row.station
                    visible: history.shared
                    Layout.preferredWidth: 2
                }
            }
        }
    }

    DevicePasses {
        id: passesOf
        passes: history.passes
        function openFor(row: int) { history.openPasses(row); open() }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        Button {
            objectName: "historyCloseButton"
            Accessible.name: text
            text: "Close"
            flat: true
            onClicked: view.close()
        }
    }
}
