import QtQuick
import QtQuick.Controls

// A label for text that comes from outside: a device's id, MAC or chip, a flasher line, a
// server's answer, an item's or a file's name, a notice that quotes one. A Label guesses rich
// text from the first tag, so an id like <img src="http://..."> would fetch that address and
// <b>x</b> would show bold; this one shows every character as it is.
Label {
    textFormat: Text.PlainText
}
