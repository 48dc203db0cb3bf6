import QtQuick
import DazUvezer

// The device icon picker: at a 40 by 40 square at the tap position. A choice sets the
// device's icon; it is not saved by itself but with the next change of the item list.
IconMenu {
    objectName: "deviceIconMenu"

    // `at` is the tap position in window coordinates.
    function openAt(at: point) {
        x = at.x
        y = at.y
        open()
    }

    onChosen: icon => ConfigState.setIcon(icon)
}
