#pragma once
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

// Far larger than any file the user hands the program (item lists, keys files, backups):
// a bigger one is refused before it fills the memory.
inline constexpr std::size_t maxUserFileBytes = 16 * 1024 * 1024;

// A file's bytes, read whole. No value when it is a folder, cannot be read or is larger than
// `maxBytes`; `why` (when given) then says so with the path: "PATH is a folder, not a file",
// "cannot read PATH: REASON", "PATH is larger than 16 MiB".
std::optional<std::string> readWholeFile(const std::string &path, std::string *why = nullptr,
                                         std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
