#pragma once
#include <string>
#include <string_view>

// Names of the files and folders the program proposes or writes for the user's work.

// The name used when the device has none: folder of Save Both Files, widget file "name".
inline constexpr std::string_view noName = "No name";

// The widget file proposed for a device without a name.
inline constexpr std::string_view unnamedWidgetFile = "widget.json";

// A text made safe as one part of a path: "/", "\" and control characters become "_",
// and "." or ".." become underscores, so a chip type or a device name can never lead a
// file outside the folder it is written to.
std::string safeFileNamePart(std::string_view text);

// "device_" + chip type + ".zoz" (device_ESP32.zoz).
std::string zozFileName(std::string_view ctype);

// The device name + ".json"; "widget.json" when the name is empty, so the proposal is
// never a hidden file.
std::string widgetFileName(std::string_view name);

// The device name, or "No name" when it is empty.
std::string nameOrNoName(std::string_view name);
