#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The JSON library builds, copies, compares and writes values recursively, so a file
// nested a million levels deep would overflow the stack. The program's files nest a few
// levels; text with more containers inside one another than this is refused.
inline constexpr int maxJsonNesting = 64;

struct ParsedJson {
    nlohmann::ordered_json value;  // discarded when the text cannot be read
    bool tooDeep = false;          // it nests deeper than maxJsonNesting
    // Why, as a short phrase ("parse error at line 1, column 9: ..."): where and what kind
    // of fault, never a piece of the text, which may be a secret.
    std::string error;
};

// Every JSON text that comes from outside (files, settings) is parsed here; never throws.
ParsedJson parseJsonText(std::string_view text);

// Why a text is not JSON, for a message: "it is not JSON (parse error at line 1, column 9:
// ...)", without quoting the text (it may hold anything, escape sequences included).
std::string notJsonReason(const ParsedJson &parsed);
