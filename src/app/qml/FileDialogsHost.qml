import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import DazUvezer

// The native dialogs behind FileDialogRequests: each request opens one of them, and its
// answer (a file, a folder or nothing) goes back to the program. Without a platform theme
// or portal Qt draws the dialogs itself (QtDrawnDialog mends them); its save dialog would
// then replace a file without asking, and its folder dialog would pick the first folder
// listed instead of the one shown.
Item {
    id: host

    function openSaveDialog(file: url) {
        saveDialog.selectedFile = file
        saveDialog.open()
        drawnSave.opened()
    }

    // A name typed without an extension gets the proposed one; a native dialog has asked
    // about the name as typed, so a completed name is asked about here.
    function saveChosen(chosen: url) {
        if (String(chosen) === "") {
            FileDialogRequests.cancel()
            return
        }
        const file = FileDialogRequests.withExtension(chosen)
        const askHere = drawnSave.drawnByQt() || String(file) !== String(chosen)
        if (askHere && FileDialogRequests.fileExists(file)) {
            replaceQuestion.file = file
            replaceQuestion.open()
        } else {
            FileDialogRequests.answer(file)
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveFileDialog"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        nameFilters: ["All files (*)"]
        onAccepted: host.saveChosen(drawnSave.drawnByQt() ? drawnSave.typedFile() : selectedFile)
        onRejected: FileDialogRequests.cancel()
    }

    QtDrawnDialog {
        id: drawnSave
        dialog: saveDialog
        onNameEntered: saveDialog.accept()
    }

    // The question a native save dialog asks by itself. "Cancel" goes back to the save
    // dialog, to choose another name.
    Dialog {
        id: replaceQuestion
        objectName: "replaceQuestion"

        property url file

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: FileDialogRequests.replaceQuestion(file)
        // The question names the file; the style's title would guess rich text from it.
        header: PlainLabel {
            objectName: "replaceQuestionTitle"
            text: replaceQuestion.title
            elide: Label.ElideRight
            padding: 24
            bottomPadding: 0
            font.bold: true
            font.pixelSize: 16
        }

        Label {
            text: "A file of this name already exists. Replacing it overwrites its content."
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, 420)
        }

        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 8
            Button {
                objectName: "replaceFileButton"
                Accessible.name: text
                text: "Replace"
                flat: true
                onClicked: replaceQuestion.accept()
            }
            Button {
                objectName: "keepFileButton"
                Accessible.name: text
                text: "Cancel"
                flat: true
                onClicked: replaceQuestion.reject()
            }
        }

        onAccepted: FileDialogRequests.answer(file)
        onRejected: host.openSaveDialog(file)
    }

    FileDialog {
        id: openDialog
        objectName: "openFileDialog"
        fileMode: FileDialog.OpenFile
        onAccepted: FileDialogRequests.answer(selectedFile)
        onRejected: FileDialogRequests.cancel()
    }

    QtDrawnDialog {
        id: drawnOpen
        dialog: openDialog
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        acceptLabel: "Choose"
        // Qt's own dialog preselects the first folder listed; the folder the user went to is
        // the one meant.
        onAccepted: FileDialogRequests.answer(drawnFolder.drawnByQt() ? drawnFolder.shownFolder() : selectedFolder)
        onRejected: FileDialogRequests.cancel()
    }

    QtDrawnDialog {
        id: drawnFolder
        dialog: folderDialog
    }

    Connections {
        target: FileDialogRequests
        function onSaveRequested(proposedName: string, proposedFile: url) {
            host.openSaveDialog(proposedFile)
        }
        function onOpenRequested(nameFilter: string) {
            openDialog.nameFilters = [nameFilter]
            openDialog.open()
            drawnOpen.opened()
        }
        function onFolderRequested(startFolder: url) {
            folderDialog.currentFolder = startFolder
            folderDialog.open()
            drawnFolder.opened()
        }
    }
}
