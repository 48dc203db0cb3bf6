// Outside text on its way to a terminal (a device's id, a server's answer, a flasher line):
// whatever the bytes, what is printed is UTF-8 that moves no cursor and reorders nothing.
#include "shownchecks.h"
#include "terminaltext.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string shown = terminalText(text);
    if (!safeOnTerminal(shown))
        std::abort();
    // Text that needs nothing escaped is shown as it is.
    if (safeOnTerminal(text) && shown != text)
        std::abort();
    return 0;
}
