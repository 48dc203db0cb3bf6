#pragma once
#include <string>
#include <string_view>

// Text from outside (a device's id, a server's answer, a flasher line, a file's name) on its
// way to a terminal. A control character would move the cursor, change colours, rename the
// window or fake a line of its own, so each is written as a visible escape instead: the ESC
// byte as "\x1b", a line break as "\x0a", DEL as "\x7f", the C1 controls and the
// direction overrides (which reorder what the user reads) as "\u009b" or "\u202e", and a
// byte that is not UTF-8 as "\xff". Everything else, accented and other letters included,
// passes unchanged.
std::string terminalText(std::string_view text);

// A JSON text (as a JSON writer made it) on its way to a terminal: DEL, the C1 controls and
// the direction marks written as JSON escapes ("\u007f", "\u009b", "\u202e"), so the text
// still reads back as the same JSON; a byte that is not UTF-8 as "\ufffd", the replacement
// character. The writer itself escapes the C0 controls. Files keep their bytes: this is for
// terminals only.
std::string terminalJson(std::string_view json);
