#pragma once
// The rule for an operator's name, kept with every pass: the window and the command line
// each say it in their own words.
#include <algorithm>
#include <optional>
#include <string_view>

enum class OperatorNameFault { empty, controlCharacter };

// Why `name` cannot be an operator's name, or nothing. A control character would break the
// station log's line and move a terminal's cursor.
inline std::optional<OperatorNameFault> operatorNameFault(std::string_view name)
{
    if (name.empty())
        return OperatorNameFault::empty;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return OperatorNameFault::controlCharacter;
    return std::nullopt;
}
