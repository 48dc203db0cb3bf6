import QtQuick
import QtQuick.Templates as T
import DazUvezer

// The completion and error dialogs, each opened over the ones already shown. "Ok", a click
// outside or closeTopmost() removes only the one on top; other popups that should close the
// same way (the loading overlay) join with track().
PopupStack {
    id: stack

    // The item the dialogs are created in; their visuals go to the window's overlay.
    required property Item host

    readonly property Component completionDialog: Component { ZOZAlertDialogdonewait {} }
    readonly property Component errorDialog: Component { ZOZAlertDialogempty {} }

    function showCompletion(text: string) { present(completionDialog.createObject(host, { text: text })) }
    function showError(text: string) { present(errorDialog.createObject(host, { text: text })) }

    // Opens a dialog made here on top of the others; it goes away once closed.
    function present(dialog: T.Popup) {
        dialog.closed.connect(dialog.destroy)
        stack.track(dialog)
        dialog.open()
    }
}
