import QtQuick
import QtQuick.Dialogs
import DazUvezer

// The native dialogs behind FileDialogRequests: each request opens one of them, and its
// answer (a file, a folder or nothing) goes back to the program.
Item {
    id: host

    FileDialog {
        id: saveDialog
        objectName: "saveFileDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: ["All files (*)"]
        onAccepted: FileDialogRequests.answer(selectedFile)
        onRejected: FileDialogRequests.cancel()
    }

    FileDialog {
        id: openDialog
        objectName: "openFileDialog"
        fileMode: FileDialog.OpenFile
        onAccepted: FileDialogRequests.answer(selectedFile)
        onRejected: FileDialogRequests.cancel()
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        onAccepted: FileDialogRequests.answer(selectedFolder)
        onRejected: FileDialogRequests.cancel()
    }

    Connections {
        target: FileDialogRequests
        function onSaveRequested(proposedName: string, proposedFile: url) {
            saveDialog.selectedFile = proposedFile
            saveDialog.open()
        }
        function onOpenRequested(nameFilter: string) {
            openDialog.nameFilters = [nameFilter]
            openDialog.open()
        }
        function onFolderRequested() {
            folderDialog.open()
        }
    }
}
