#pragma once
#include <string>
#include <string_view>

// SHA-256 of the text's bytes (UTF-8) as 64 lowercase hex digits; the hash of an app
// widget description is taken over its compact JSON text.
std::string generateHash(std::string_view text);
