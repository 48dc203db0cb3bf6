/*
 * Reads a JSON keys file into optional token, password and server texts, and checks whether a
 * server text has a usable form. readKeysFileAt() loads the bytes and passes them to
 * readKeysFile(), which refuses bad content before it copies a field; the path version also
 * insists on a token. The server check splits off an optional port and tests the host as a name,
 * an IPv4 address or a bracketed IPv6 address. Refusal texts name the member or the kind of fault,
 * not the value found.
 */
#include "keysfile.h"

#include "jsonparse.h"
#include "wholefile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t maxHostLength = 253;
constexpr std::size_t maxLabelLength = 63;
constexpr int maxPort = 65535;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

std::optional<int> decimal(std::string_view s, std::size_t maxDigits)
{
    // The digit limit also keeps the number within int, which is why the result of from_chars
    // needs no check: callers allow 3 or 5 digits, so 99999 is the largest value.
    if (!allDigits(s) || s.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Calls `piece` for every part of `text` between separators; stops at the first false.
template <typename Piece>
bool eachPiece(std::string_view text, char separator, Piece piece)
{
    // Empty parts are passed on too: "a..b" gives "a", "" and "b", and an empty text gives one
    // empty part. The callers rely on this to refuse doubled or trailing separators.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const bool last = end == std::string_view::npos;
        if (!piece(text.substr(start, last ? std::string_view::npos : end - start), last))
            return false;
        if (last)
            return true;
        start = end + 1;
    }
}

// Four decimal parts 0-255; no leading zeros, which some parsers read as octal.
bool isIpv4(std::string_view s)
{
    int parts = 0;
    const bool ok = eachPiece(s, '.', [&](std::string_view part, bool) {
        const auto n = decimal(part, 3);
        ++parts;
        return n && *n <= 255 && (part.size() == 1 || part[0] != '0');
    });
    return ok && parts == 4;
}

bool isHostLabel(std::string_view label)
{
    // The empty test must come first, because front() and back() are undefined on an empty view.
    if (label.empty() || label.size() > maxLabelLength || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '-'; });
}

// A host name, or an IPv4 address when the last label is a number (a name never ends so).
bool isHost(std::string_view host)
{
    if (host.empty() || host.size() > maxHostLength)
        return false;
    // Without a dot rfind() gives npos, and npos + 1 wraps to 0, so the whole host is the last
    // label. "10.0.0" is therefore held to the IPv4 rules and refused, not taken as a name.
    const std::string_view lastLabel = host.substr(host.rfind('.') + 1);
    if (allDigits(lastLabel))
        return isIpv4(host);
    return eachPiece(host, '.', [](std::string_view label, bool) { return isHostLabel(label); });
}

// The number of 16-bit groups on one side of "::", or none when a group is malformed. The
// right-hand side may end in an IPv4 address, which counts as two groups.
std::optional<int> ipv6Groups(std::string_view side, bool mayEndInIpv4)
{
    // Nothing on one side of "::" is valid, as in "::1". Without this, the single empty piece
    // would count as a malformed group.
    if (side.empty())
        return 0;
    int groups = 0;
    const bool ok = eachPiece(side, ':', [&](std::string_view group, bool last) {
        if (last && mayEndInIpv4 && group.find('.') != std::string_view::npos) {
            groups += 2;
            return isIpv4(group);
        }
        ++groups;
        return !group.empty() && group.size() <= 4 && std::all_of(group.begin(), group.end(), isHexDigit);
    });
    return ok ? std::optional<int>(groups) : std::nullopt;
}

bool isIpv6(std::string_view s)
{
    constexpr int allGroups = 8;
    const std::size_t gap = s.find("::");
    // Without "::" all eight groups must be written out. A malformed side has no value, which
    // compares unequal to 8.
    if (gap == std::string_view::npos)
        return ipv6Groups(s, true) == allGroups;
    // Searching from gap + 1 also finds an overlapping pair, so ":::" is refused along with
    // "1::2::3".
    if (s.find("::", gap + 1) != std::string_view::npos)
        return false;
    const auto left = ipv6Groups(s.substr(0, gap), false);
    const auto right = ipv6Groups(s.substr(gap + 2), true);
    return left && right && *left + *right < allGroups;
}

bool isPort(std::string_view s)
{
    const auto n = decimal(s, 5);
    return n && *n >= 1 && *n <= maxPort;
}

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass for
// control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Token and password travel as request header values: no line breaks or other controls.
// The first control character found, if any.
std::optional<char> headerUnsafeCharacter(const Json &member)
{
    // A member that is not a text is no fault here; readKeysFile() later treats it as absent.
    if (!member.is_string())
        return std::nullopt;
    const auto &text = member.get_ref<const std::string &>();
    const auto found = std::find_if(text.begin(), text.end(), isControl);
    return found == text.end() ? std::nullopt : std::optional<char>(*found);
}

// "U+000A": names the character without showing it.
std::string codePoint(char c)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    // The fixed "00" is enough because the character comes from isControl(): below 0x20, or 0x7f.
    return std::string("U+00") + digits[byte >> 4] + digits[byte & 0xf];
}

} // namespace

bool isValidServerText(std::string_view server)
{
    // An empty server text is accepted, so callers must be ready for a server that is present but
    // empty.
    if (server.empty())
        return true;
    std::string_view host = server;
    std::string_view port;
    bool hasPort = false;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:80"
    // splits into "::1" and "80".
    if (server.front() == '[') {
        const std::size_t close = server.find(']');
        if (close == std::string_view::npos || !isIpv6(server.substr(1, close - 1)))
            return false;
        const std::string_view rest = server.substr(close + 1);
        if (rest.empty())
            return true;
        if (rest.front() != ':')
            return false;
        return isPort(rest.substr(1));
    }
    // The first colon splits host from port, so an IPv6 address without brackets fails: "::1"
    // leaves an empty host.
    const std::size_t colon = server.find(':');
    if (colon != std::string_view::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
        // Tells "host:" from "host". Both leave `port` empty, but only the first is refused for
        // lacking a number.
        hasPort = true;
    }
    return isHost(host) && (!hasPort || isPort(port));
}

std::string unusableServerReason()
{
    return "its \"server\" is not a host name, an IPv4 address or a bracketed IPv6 address (with an optional "
           ":port)";
}

std::optional<KeysFileRead> readKeysFile(std::string_view text, std::string *refusal)
{
    const auto refuse = [refusal](std::string reason) {
        if (refusal)
            *refusal = std::move(reason);
        return std::nullopt;
    };
    ParsedJson parsed = parseJsonText(text);
    const Json file = std::move(parsed.value);
    if (file.is_discarded())
        return refuse("it is not JSON (" + parsed.error + ")");
    if (!file.is_object())
        return refuse(std::string("it holds a JSON ") + file.type_name() + ", not an object");

    // These checks run on every member before any is copied, so a bad server refuses the file even
    // when the loop below would not reach it. A server that is not a text passes here.
    const auto server = file.find(keysfilekey::server);
    if (server != file.end() && server->is_string() && !isValidServerText(server->get_ref<const std::string &>()))
        return refuse(unusableServerReason());
    for (const std::string *key : {&keysfilekey::token, &keysfilekey::password}) {
        const auto member = file.find(*key);
        if (member == file.end())
            continue;
        if (const auto unsafe = headerUnsafeCharacter(*member))
            return refuse("its \"" + *key + "\" holds a line break or another control character ("
                          + codePoint(*unsafe) + ")");
    }

    KeysFileRead read;
    const std::array<std::pair<const std::string *, std::optional<std::string> *>, 3> inOrder{{
        {&keysfilekey::token, &read.token},
        {&keysfilekey::password, &read.password},
        {&keysfilekey::server, &read.server},
    }};
    // Stops at the first member that is missing or not a text, leaving the later ones unset: a
    // file with a token and a server but no password yields the token alone.
    for (const auto &[key, field] : inOrder) {
        const auto member = file.find(*key);
        if (member == file.end() || !member->is_string())
            break;
        *field = member->get<std::string>();
    }
    return read;
}

std::optional<KeysFileRead> readKeysFileAt(const std::string &path, std::string *refusal)
{
    const auto refuse = [&](const std::string &reason) -> std::optional<KeysFileRead> {
        // Names the file without its folders, and adds the same lead-in to read failures, content
        // refusals and the missing token.
        if (refusal)
            *refusal = std::filesystem::path(path).filename().string() + " cannot be used as a keys file: " + reason;
        return std::nullopt;
    };
    std::string why;
    const auto bytes = readWholeFile(path, &why, maxUserFileBytes);
    if (!bytes)
        return refuse(why);
    auto read = readKeysFile(*bytes, &why);
    if (!read)
        return refuse(why);
    // readKeysFile() accepts an object without a token, so the demand is made here. An empty token
    // text counts as present.
    if (!read->token)
        return refuse("it has no \"token\" text");
    return read;
}
