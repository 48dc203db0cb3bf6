import QtQuick
import DazUvezer

// A part of the screen that the first frame does not show: neither it nor its file (give it
// by `source`) is read before that frame. Once the frame is drawn, a part that would take
// noticeably long to make on its first use (`early`) is made in the idle time between frames;
// any other is made on first use. Either way it is kept from then on.
Loader {
    id: part

    property bool early: false

    active: false

    // The part, made now when it was not yet.
    function get(): var {
        // Finishes a making in the background at once.
        asynchronous = false
        active = true
        return item
    }

    // An early part made where the frame was drawn already is made at once, in the background.
    function makeEarly() {
        if (early && !active && ConfigState.linksStarted) {
            asynchronous = true
            active = true
        }
    }
    Component.onCompleted: makeEarly()

    Connections {
        target: ConfigState
        enabled: part.early && !part.active
        function onLinksStartedChanged() { part.makeEarly() }
    }
}
