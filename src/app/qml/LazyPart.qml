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

    Connections {
        target: ConfigState
        enabled: part.early && !part.active
        function onChanged() {
            if (ConfigState.linksStarted) {
                part.asynchronous = true
                part.active = true
            }
        }
    }
}
