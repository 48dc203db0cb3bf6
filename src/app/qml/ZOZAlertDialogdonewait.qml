import DazUvezer

// The completion dialog: its text in green.
ZozAlertDialog {
    objectName: "completionDialog"
    textStyle: ZOZFont.green14
}
