/*
 * Encrypts text to Base64 and back with AES-256 in counter mode, and holds the Base64 and UTF-8
 * routines this needs. Encrypting pads, encrypts and encodes; decrypting undoes these steps in
 * reverse, checks the result of each, and reports the first failure through an optional error
 * text. No state is kept between calls: key and IV come from the caller each time.
 */
#include "zozfile.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

constexpr std::size_t blockSize = 16;
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the character's position in base64Alphabet: 'a' is 26, '0' is 52. Anything else gives -1,
// including '=', so the caller has to deal with padding first.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Lets a failing check set the message and return in one statement; a null `error` drops the
// message.
std::optional<std::string> refuse(std::string *error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

// Counter mode is its own inverse: the same call encrypts and decrypts.
std::optional<std::string> aes256Ctr(std::string_view input, std::string_view key, std::string_view iv)
{
    // OpenSSL takes key and IV as bare pointers without lengths, so a view that is too short would
    // be read past its end.
    if (key.size() != zozKeySize || iv.size() != zozIvSize)
        return std::nullopt;
    // The deleter frees the context on every return path below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.data());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.data());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, keyBytes, ivBytes) != 1)
        return std::nullopt;
    // One block more than the input leaves room for whatever the final call may write; the resize
    // below cuts the output to the bytes actually written.
    std::string output(input.size() + blockSize, '\0');
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char *>(input.data()),
                          static_cast<int>(input.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

std::string_view trimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string toBase64(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups of four: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte above 0x7f would otherwise extend its sign
        // over the higher bits.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8
                           | static_cast<unsigned char>(bytes[i + 2]);
        out += base64Alphabet[v >> 18 & 63];
        out += base64Alphabet[v >> 12 & 63];
        out += base64Alphabet[v >> 6 & 63];
        out += base64Alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==", two give three and "=". "M" is 0x4d, so v
    // is 0x4d0000, the indexes are 19 and 16, and the result is "TQ==".
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += base64Alphabet[v >> 18 & 63];
        out += base64Alphabet[v >> 12 & 63];
        out += rest == 2 ? base64Alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    // Unpadded text is refused here unless its length happens to be a multiple of four; empty text
    // passes and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastQuad = i + 4 == text.size();
        int padding = 0;
        // Only the end of the last group may hold '='. Anywhere else, as in "T=Q=", it reaches
        // base64Value and the text is refused.
        if (lastQuad && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded places count as zero bits, so v always spans 24 bits and the shifts below fit
            // every group.
            const int value = k >= 4 - static_cast<std::size_t>(padding) ? 0 : base64Value(text[i + k]);
            if (value < 0)
                return std::nullopt;
            v = v << 6 | static_cast<unsigned>(value);
        }
        // Bits below the last full byte must be zero, or two texts would decode alike.
        if ((padding == 1 && (v & 0xff) != 0) || (padding == 2 && (v & 0xffff) != 0))
            return std::nullopt;
        out += static_cast<char>(v >> 16 & 0xff);
        if (padding < 2)
            out += static_cast<char>(v >> 8 & 0xff);
        if (padding < 1)
            out += static_cast<char>(v & 0xff);
    }
    return out;
}

// Gives the byte length of the first character, or 0 when the input is empty, cut short or
// malformed.
std::size_t utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    unsigned codePoint = 0;
    // The lead ranges leave out 0xc0 and 0xc1, which could only start overlong forms, and
    // everything above 0xf4, which would exceed 0x10ffff.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > bytes.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xc0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (next & 0x3f);
    }
    // Two-byte forms need no overlong test because their lead starts at 0xc2. The bytes e0 80 80
    // give code point 0 and are overlong; ed a0 80 gives 0xd800, a surrogate.
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    return overlong || surrogate || codePoint > 0x10ffff ? 0 : length;
}

bool isValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        // Returning on 0 also keeps the loop finite, since removing no bytes would never empty the
        // view.
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

// A 5-byte text gets eleven bytes of value 11 and becomes 16 bytes, or 24 Base64 characters. A
// 16-byte text gains a whole extra block, so decrypting always finds a count in the last byte.
std::optional<std::string> encryptString(std::string_view text, std::string_view key, std::string_view iv)
{
    // PKCS#7: always 1 to 16 bytes, each holding the count, so the length is a multiple of 16.
    const std::size_t padLength = blockSize - text.size() % blockSize;
    std::string padded(text);
    padded.append(padLength, static_cast<char>(padLength));
    const auto encrypted = aes256Ctr(padded, key, iv);
    if (!encrypted)
        return std::nullopt;
    return toBase64(*encrypted);
}

std::optional<std::string> decryptString(std::string_view base64, std::string_view key, std::string_view iv,
                                         std::string *error)
{
    // aes256Ctr checks the sizes too, but testing them here gives this failure its own message.
    if (key.size() != zozKeySize || iv.size() != zozIvSize)
        return refuse(error, "the file key or IV has the wrong size");
    // Blanks are trimmed at the ends only; a line break inside the text still makes it invalid
    // Base64.
    const auto encrypted = fromBase64(trimBlanks(base64));
    if (!encrypted)
        return refuse(error, "the text is not Base64");
    // Ruling out empty data here is what makes reading the last byte below valid.
    if (encrypted->empty() || encrypted->size() % blockSize != 0)
        return refuse(error, "the data is not a whole number of blocks");
    auto plain = aes256Ctr(*encrypted, key, iv);
    if (!plain)
        return refuse(error, "the data could not be decrypted");
    const auto padLength = static_cast<unsigned char>(plain->back());
    // The data holds at least 16 bytes and the count is at most 16, so the subtractions below
    // cannot wrap. A wrong key usually shows up here.
    if (padLength == 0 || padLength > blockSize)
        return refuse(error, "the padding is wrong");
    for (std::size_t k = plain->size() - padLength; k < plain->size(); ++k)
        if (static_cast<unsigned char>((*plain)[k]) != padLength)
            return refuse(error, "the padding is wrong");
    plain->resize(plain->size() - padLength);
    if (!isValidUtf8(*plain))
        return refuse(error, "the text is not UTF-8");
    return plain;
}
