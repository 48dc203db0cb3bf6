import QtQuick
import QtQuick.Controls
import DazUvezer

ApplicationWindow {
    id: window
    title: "DAZ Uvezer"
    minimumWidth: 1000
    minimumHeight: 800
    width: 1000
    height: 800
    visible: true

    Label {
        anchors.centerIn: parent
        text: ConfigState.onlinemode ? "Online Mode" : "Offline Mode"
    }
}
