import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DazUvezer

// The application frame: the one window, its only page, the message dialogs and the notices.
// The program shows the window once its requirements are applied (see windowsetup.h).
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "DAZ Uvezer"
    minimumWidth: 1000
    minimumHeight: 800
    width: 1200
    height: 840
    visible: false

    Material.theme: Material.Light
    Material.primary: Material.Orange
    Material.accent: Material.Orange

    Config {
        id: config
        anchors.fill: parent
    }

    // The file dialogs (and the dialog libraries behind them) are made at the first request,
    // which is then handed on to them.
    LazyPart {
        id: fileDialogs
        objectName: "fileDialogsHost"
        source: "FileDialogsHost.qml"
    }

    Connections {
        target: FileDialogRequests
        enabled: !fileDialogs.active
        function onSaveRequested(proposedName: string, proposedFile: url) {
            fileDialogs.get()
            FileDialogRequests.saveRequested(proposedName, proposedFile)
        }
        function onOpenRequested(nameFilter: string) {
            fileDialogs.get()
            FileDialogRequests.openRequested(nameFilter)
        }
        function onFolderRequested(startFolder: url) {
            fileDialogs.get()
            FileDialogRequests.folderRequested(startFolder)
        }
    }

    DialogStack {
        id: dialogs
        objectName: "dialogStack"
        host: window.contentItem
    }

    NoticeQueue {
        id: notices
        objectName: "noticeQueue"
    }

    FlasherCloseGuard {
        appWindow: window
    }

    WaitingRecordsNotice {}

    // The notices are drawn above every dialog, sheet and menu, and their action can be taken
    // there: they sit in a popup of their own at the bottom of the window, stacked above all
    // the others, which never takes the keyboard focus and closes only with its last notice.
    // The bar ends left of the Upload button's corner, so neither covers the other and no
    // button moves when a notice comes or goes: a press aimed at Undo never lands on Upload.
    Popup {
        id: noticeLayer
        objectName: "noticeLayer"
        // A notice only reports: a tool tip being read stays.
        readonly property bool keepsToolTips: true
        parent: Overlay.overlay
        z: 1000
        x: 0
        y: parent ? parent.height - height : 0
        width: parent ? parent.width - config.uploadCorner : 0
        padding: 0
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        visible: notices.showing
        enter: null
        exit: null
        background: null

        NoticeBar {
            id: noticeBar
            anchors.fill: parent
            queue: notices
            // Only the last destructive action can be undone; an older notice loses its button.
            // Over a modal dialog or sheet the action waits, as Ctrl+Z does: the list must
            // not change under an open pin editor.
            actionAvailable: notices.currentAction !== "" && notices.currentTag === ConfigState.undoId
                             && !popups.modalOpen
            onActionTaken: tag => window.undo(tag)
        }
    }

    OverlayWatch {
        id: popups
        overlay: window.Overlay.overlay
    }

    FocusFrame {
        parent: window.Overlay.overlay
    }

    // Takes back the action `tag` if it is still the one Undo would take back; its notice goes.
    function undo(tag: int) {
        if (tag !== ConfigState.undoId || tag === 0)
            return
        if (notices.showing && notices.currentTag === tag)
            notices.dismiss()
        ConfigState.undo()
    }

    // A text field that has focus takes Ctrl+Z for its own text first. Over a modal dialog or
    // sheet the list must not change, so Ctrl+Z waits, as the notice's Undo does, and is
    // carried out once it has closed, if that action can still be undone then (a change made
    // in the dialog ends it). The shortcut reaches the window through any open dialog.
    Shortcut {
        id: undoShortcut
        objectName: "undoShortcut"
        // The action Ctrl+Z was pressed for while a modal dialog was open, 0 for none.
        property int waiting: 0
        sequence: "Ctrl+Z"
        context: Qt.ApplicationShortcut
        enabled: ConfigState.undoId !== 0
        onActivated: {
            if (!window.active)
                return
            if (popups.modalOpen)
                waiting = ConfigState.undoId
            else
                window.undo(ConfigState.undoId)
        }
    }
    Connections {
        target: popups
        function onModalOpenChanged() {
            if (popups.modalOpen || undoShortcut.waiting === 0)
                return
            const tag = undoShortcut.waiting
            undoShortcut.waiting = 0
            window.undo(tag)
        }
    }

    Connections {
        target: ConfigState
        function onCompletionDialog(text: string) { dialogs.showCompletion(text) }
        function onErrorDialog(text: string) { dialogs.showError(text) }
        function onCloseTopmostDialog() { dialogs.closeTopmost() }
        function onNotice(text: string) { notices.push(text) }
        function onUndoOffered(undoId: int) { notices.addActionToLast("Undo", undoId) }
    }
}
