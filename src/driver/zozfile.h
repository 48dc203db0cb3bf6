#pragma once
#include <optional>
#include <string>
#include <string_view>

// Configuration files (".zoz"): the item list's compact JSON text, PKCS#7-padded,
// encrypted with AES-256 in counter mode (the IV is the first counter block) and written
// as one line of standard Base64 with "=" padding. Key and IV are installation settings
// passed in as raw bytes (32 and 16).

inline constexpr std::size_t zozKeySize = 32;
inline constexpr std::size_t zozIvSize = 16;

// The Base64 text of the encrypted text; no value only when the key or IV has the wrong
// size or the cipher library fails.
std::optional<std::string> encryptString(std::string_view text, std::string_view key, std::string_view iv);

// Reverses encryptString. Text that is not Base64, a padding that does not check out after
// decryption or bytes that are not UTF-8 give no value, and `error` (when given) says why.
// Blanks and line breaks around the text (an editor's final newline) are ignored.
std::optional<std::string> decryptString(std::string_view base64, std::string_view key, std::string_view iv,
                                         std::string *error = nullptr);

// Standard Base64 with "=" padding, one line. Decoding is strict: only the standard
// alphabet, correct padding and no stray bits in the last character.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);
// The length of the well-formed UTF-8 sequence that starts the bytes, or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view bytes);
