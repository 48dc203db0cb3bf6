#include "wholefile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

std::optional<std::string> readWholeFile(const std::string &path, std::string *why, std::size_t maxBytes)
{
    const auto refuse = [why](std::string reason) -> std::optional<std::string> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    // A folder opens like a file here and would read as nothing at all.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return refuse(path + " is a folder, not a file");
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return refuse("cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
    std::string bytes;
    std::array<char, 64 * 1024> buffer;
    // Read until the end rather than trusting the size, which is 0 for some special files.
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > maxBytes - bytes.size())
            return refuse(path + " is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB");
        bytes.append(buffer.data(), got);
        if (got < buffer.size())
            break;
    }
    if (std::ferror(file.get()))
        return refuse("cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
    return bytes;
}
