import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// Closing the window while a flasher writes a board (the main screen's, or one of the
// production line's) would end the flasher half way and leave the board unusable. The window asks first; if the user still wants to close, it
// closes by itself once the flasher has finished.
Dialog {
    id: guard
    objectName: "flasherCloseGuard"

    required property Window appWindow
    // The user chose to close once the flasher is done.
    property bool closeWhenDone: false
    readonly property bool flashing: ConfigState.flasherRunning || ConfigState.lineFlashing

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: "Firmware upload running"
    width: 420

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: "The flasher is still writing the board. Stopping it now would leave the board unusable. "
              + "Close the window when it has finished?"
    }

    footer: DialogButtonBox {
        Button {
            objectName: "closeWhenDoneButton"
            Accessible.name: text
            text: "Close when done"
            flat: true
            onClicked: guard.accept()
        }
        Button {
            objectName: "keepOpenButton"
            Accessible.name: text
            text: "Keep open"
            flat: true
            onClicked: guard.reject()
        }
    }

    function closeIfDone() {
        if (guard.closeWhenDone && !guard.flashing)
            guard.appWindow.close()
    }

    // The flasher may have finished while the question was open.
    onAccepted: {
        guard.closeWhenDone = true
        guard.closeIfDone()
    }
    onFlashingChanged: guard.closeIfDone()

    Connections {
        target: guard.appWindow
        function onClosing(close) {
            if (!guard.flashing)
                return
            close.accepted = false
            if (!guard.closeWhenDone)
                guard.open()
        }
    }
}
