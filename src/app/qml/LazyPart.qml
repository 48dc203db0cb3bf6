import QtQuick

// A part of the screen that is made on its first use and kept from then on, so the first
// frame waits neither for it nor for reading its file (give it by `source`).
Loader {
    active: false

    // The part, made now when it was not yet.
    function get(): var {
        active = true
        return item
    }
}
