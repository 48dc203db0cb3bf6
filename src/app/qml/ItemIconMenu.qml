import QtQuick
import DazUvezer

// The item icon menu: at the window's top-left corner; a choice sets the item's "Icon"
// and saves.
IconMenu {
    id: menu
    objectName: "itemIconMenu"

    property int index: -1

    function openFor(itemIndex: int) {
        index = itemIndex
        open()
    }

    x: 0
    y: 0
    onChosen: icon => ConfigState.setItemIcon(menu.index, icon)
}
