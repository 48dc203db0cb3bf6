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
            replaceQuestion.askAboutSave(file)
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

    // The question a native save dialog asks by itself, asked also before Save Both Files
    // replaces files in the folder picked. "Cancel", the safe choice, has the keyboard, so
    // Return keeps the file; from the save dialog it goes back there, to choose another name.
    Dialog {
        id: replaceQuestion
        objectName: "replaceQuestion"

        // The file the save dialog chose; empty for the program's own question.
        property url file
        property string detail
        readonly property bool fromSave: String(file) !== ""

        function askAboutSave(chosen: url) {
            file = chosen
            title = FileDialogRequests.replaceQuestion(chosen)
            detail = FileDialogRequests.replaceDetail(chosen)
            open()
        }
        function askAboutFiles(question: string, words: string) {
            file = ""
            title = question
            detail = words
            open()
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        // A set width: the texts wrap inside it, whatever the names they hold.
        width: Math.min(parent ? parent.width - 48 : 480, 480)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        // The question names the files; the style's title would guess rich text from it.
        header: PlainLabel {
            objectName: "replaceQuestionTitle"
            text: replaceQuestion.title
            wrapMode: Text.Wrap
            padding: 24
            bottomPadding: 0
            font.bold: true
            font.pixelSize: 16
        }

        PlainLabel {
            objectName: "replaceQuestionDetail"
            text: replaceQuestion.detail
            wrapMode: Text.Wrap
            width: replaceQuestion.availableWidth
        }

        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 8
            PromptButton {
                objectName: "replaceFileButton"
                text: "Replace"
                onClicked: replaceQuestion.accept()
            }
            PromptButton {
                id: keepButton
                objectName: "keepFileButton"
                text: "Cancel"
                isDefault: true
                onClicked: replaceQuestion.reject()
            }
        }

        onOpened: keepButton.takeKeyboard()
        onAccepted: fromSave ? FileDialogRequests.answer(file) : FileDialogRequests.answerReplace(true)
        onRejected: fromSave ? host.openSaveDialog(file) : FileDialogRequests.answerReplace(false)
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
            folderDialog.title = FileDialogRequests.folderTitle
            folderDialog.currentFolder = startFolder
            folderDialog.open()
            drawnFolder.opened()
        }
        function onReplaceRequested(question: string, detail: string) {
            replaceQuestion.askAboutFiles(question, detail)
        }
    }
}
