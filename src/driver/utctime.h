#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The line's times are UTC texts, "2026-12-10T14:05:09Z" (a server may add a fraction of a
// second, "…09.25Z"): the seconds since 1970 of such a text, the fraction dropped; none for
// any other text.
std::optional<std::int64_t> utcSeconds(std::string_view text);
// The text of a moment in seconds since 1970: "2026-12-10T14:05:09Z".
std::string utcText(std::int64_t seconds);
