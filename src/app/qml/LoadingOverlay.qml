import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// The loading overlay of an upload: over a fully transparent barrier, a circular indicator
// alone. It follows ConfigState.loadingShown; a click outside does not close it. Should no
// completion come (an offline device that never answers), it offers "Cancel" after a while;
// Cancel and Escape take it away and leave every flag as it is.
Popup {
    id: overlay
    objectName: "loadingOverlay"

    // How long the overlay waits for a completion before it offers "Cancel".
    property int patience: 20000
    property bool offersCancel: false

    function follow() {
        if (ConfigState.loadingShown && !visible)
            open()
        else if (!ConfigState.loadingShown && visible)
            close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 16
    Overlay.modal: Rectangle { color: "transparent" }
    background: Rectangle { color: "transparent" }

    onAboutToShow: offersCancel = false
    // Whatever closed it, the flag follows; closed by the user, the user is told which
    // answer never came.
    onClosed: if (ConfigState.loadingShown) ConfigState.cancelUploadWait()

    Component.onCompleted: follow()

    Connections {
        target: ConfigState
        function onLoadingShownChanged() { overlay.follow() }
    }

    Timer {
        interval: overlay.patience
        running: overlay.opened && !overlay.offersCancel
        onTriggered: overlay.offersCancel = true
    }

    contentItem: Column {
        spacing: 16
        // A fresh indicator for every wait: one stopped when the overlay closed could come
        // back without its spinner.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: overlay.visible
            sourceComponent: BusyIndicator {
                objectName: "loadingIndicator"
                running: true
                Material.accent: ColorManager.ZozTextColor
            }
        }
        Button {
            objectName: "cancelLoadingButton"
            Accessible.name: text
            anchors.horizontalCenter: parent.horizontalCenter
            visible: overlay.offersCancel
            text: "Cancel"
            onClicked: overlay.close()
        }
    }
}
