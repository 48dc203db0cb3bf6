#pragma once
#include <optional>
#include <string>
#include <string_view>

// The keys file the maker hands out: {"token": ..., "password": ..., "server": ...}.

namespace keysfilekey {
inline const std::string token = "token";
inline const std::string password = "password";
inline const std::string server = "server";
}

// What a keys file gives, member by member in the order they are taken: token, password,
// server. The first member that is absent or not a text ends the reading; the members
// before it still count.
struct KeysFileRead {
    std::optional<std::string> token;
    std::optional<std::string> password;
    std::optional<std::string> server;
};

// No value when the file is refused whole: not JSON, not an object, a token or password
// with control characters, or a "server" that is not a plain host (it goes into the
// registration address as it stands). `refusal` then gets the reason, for the user: where
// and what kind of fault, never a piece of the file, whose token and password are secrets.
std::optional<KeysFileRead> readKeysFile(std::string_view text, std::string *refusal = nullptr);

// The reason given for a "server" that is not a plain host.
std::string unusableServerReason();

// "" (the default endpoint) or a host name, an IPv4 address or a bracketed IPv6 address,
// each with an optional ":port" (1 to 65535). Nothing else: no scheme, path, query,
// user name or blanks.
bool isValidServerText(std::string_view server);

// The keys file at `path`, as the user picks it: no value when it cannot be read, is refused
// whole or has no "token" text; `refusal` then says so for the user: "NAME cannot be used as
// a keys file: REASON" (NAME the file's name without its folder).
std::optional<KeysFileRead> readKeysFileAt(const std::string &path, std::string *refusal = nullptr);
