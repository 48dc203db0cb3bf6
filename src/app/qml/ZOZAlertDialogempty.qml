import DazUvezer

// The error dialog: its text in red.
ZozAlertDialog {
    objectName: "errorDialog"
    textStyle: ZOZFont.red18
}
