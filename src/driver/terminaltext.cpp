#include "terminaltext.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendByteEscape(std::string &out, unsigned char byte)
{
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
}

void appendCodePointEscape(std::string &out, char32_t cp)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigits[(cp >> shift) & 0xf];
}

// The code points a terminal acts on or that change the order of what it shows.
bool isHiddenControl(char32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9f)          // C1 controls: 0x9b is a CSI of its own
           || cp == 0x061c || cp == 0x200e || cp == 0x200f  // direction marks
           || (cp >= 0x202a && cp <= 0x202e)   // direction embeddings and overrides
           || (cp >= 0x2066 && cp <= 0x2069);  // direction isolates
}

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point;
// 0 when it is not one (a stray continuation byte, an overlong or cut-off sequence, a
// surrogate).
std::size_t utf8Sequence(std::string_view text, char32_t &cp)
{
    // Lead byte ranges, the length they start and the smallest code point of that length.
    struct Lead {
        unsigned char first, last;
        std::size_t length;
        char32_t bits, min;
    };
    static constexpr Lead leads[] = {{0xc2, 0xdf, 2, 0x1f, 0x80}, {0xe0, 0xef, 3, 0x0f, 0x800},
                                     {0xf0, 0xf4, 4, 0x07, 0x10000}};
    const auto byte = static_cast<unsigned char>(text[0]);
    const Lead *lead = nullptr;
    for (const Lead &candidate : leads)
        if (byte >= candidate.first && byte <= candidate.last)
            lead = &candidate;
    if (!lead)
        return 0;
    const std::size_t length = lead->length;
    const char32_t min = lead->min;
    cp = byte & lead->bits;
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

// Walks `text` and writes each part: an ASCII byte and a shown code point as they are, the
// others through the given escapes.
template <typename AsciiByte, typename BadByte>
std::string escaped(std::string_view text, const AsciiByte &asciiByte, const BadByte &badByte)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte < 0x80) {
            asciiByte(out, byte);
            text.remove_prefix(1);
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = utf8Sequence(text, cp);
        if (length == 0) {
            badByte(out, byte);
            text.remove_prefix(1);
        } else {
            if (isHiddenControl(cp))
                appendCodePointEscape(out, cp);
            else
                out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

} // namespace

std::string terminalText(std::string_view text)
{
    return escaped(
            text,
            [](std::string &out, unsigned char byte) {
                if (byte < 0x20 || byte == 0x7f)
                    appendByteEscape(out, byte);
                else
                    out += static_cast<char>(byte);
            },
            appendByteEscape);
}

std::string terminalJson(std::string_view json)
{
    // A JSON writer escapes the C0 controls itself (and one outside a text is white space);
    // DEL it leaves as it is.
    return escaped(
            json,
            [](std::string &out, unsigned char byte) {
                if (byte == 0x7f)
                    appendCodePointEscape(out, byte);
                else
                    out += static_cast<char>(byte);
            },
            [](std::string &out, unsigned char) { appendCodePointEscape(out, 0xfffd); });
}
