/*
 * Builds file names from a chip type or device name, cleaning the text first and using fixed names
 * where the device name is empty.
 */
#include "filenames.h"

std::string safeFileNamePart(std::string_view text)
{
    std::string safe(text);
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as control characters
    // where char is signed.
    for (char &c : safe)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    if (safe == "." || safe == "..")
        safe.assign(safe.size(), '_');
    return safe;
}

std::string zozFileName(std::string_view ctype)
{
    return "device_" + safeFileNamePart(ctype) + ".zoz";
}

std::string widgetFileName(std::string_view name)
{
    return name.empty() ? std::string(unnamedWidgetFile) : safeFileNamePart(name) + ".json";
}

std::string nameOrNoName(std::string_view name)
{
    return name.empty() ? std::string(noName) : std::string(name);
}
