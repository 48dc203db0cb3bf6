// Widget files (".json") the user opens: the description, its hash and the names.
#include "widgetfile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const WidgetFileRead read = readWidgetFile(text);
    if (!read.file)
        return 0;
    // What the program writes from a file it read opens again with no hash warning and
    // the same names.
    const WidgetFile &file = *read.file;
    const WidgetFileRead again =
        readWidgetFile(widgetFileText(file.widget, widgetHash(file.widget), file.name, file.companyname));
    if (!again.file || again.hashMismatch || again.file->companyname != file.companyname
        || (!file.name.empty() && again.file->name != file.name))
        std::abort();
    return 0;
}
