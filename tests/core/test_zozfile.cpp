#include "filenames.h"
#include "zozfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string key(32, '\x5a');
const std::string iv = "0123456789abcdef";
const std::string items
    = R"([{"data":"0201050d00c800","name":"Kitchen light","Icon":"12","idc":"0"},{"data":"0001050d0b1100","name":"DHT"}])";

TEST(ZozFile, RoundTripKeepsTheTextAndHidesIt)
{
    const auto sealed = encryptString(items, key, iv);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->find("Kitchen"), std::string::npos);
    EXPECT_EQ(sealed->find('\n'), std::string::npos);
    EXPECT_EQ(sealed->size() % 4, 0u);
    // Padding always adds 1 to 16 bytes, so the ciphertext is a whole number of blocks.
    EXPECT_EQ(fromBase64(*sealed)->size(), (items.size() / 16 + 1) * 16);
    EXPECT_EQ(encryptString(items, key, iv), sealed) << "fixed key and IV give the same text";
    EXPECT_EQ(decryptString(*sealed, key, iv), items);
    EXPECT_EQ(decryptString(*sealed + "\n", key, iv), items) << "an editor's final newline is harmless";
}

TEST(ZozFile, RoundTripAtBlockBoundariesAndNonAscii)
{
    for (const std::string &text : {std::string(), std::string(15, 'a'), std::string(16, 'b'), std::string(33, 'c'),
                                   std::string("جهد البطارية")}) {
        const auto sealed = encryptString(text, key, iv);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(decryptString(*sealed, key, iv), text) << text.size();
    }
}

// The cipher is AES-256 in counter mode with a big-endian counter starting at the IV:
// the NIST SP 800-38A F.5.5 vector, whose second counter block carries into the next byte.
TEST(ZozFile, MatchesTheStandardCounterModeVector)
{
    const auto bytes = [](const char *hex) {
        std::string out;
        for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
            out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
        return out;
    };
    const std::string nistKey = bytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string nistIv = bytes("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const std::string plain = bytes("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const std::string cipher = bytes("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5");
    // Sixteen bytes of 0x10 padding follow the two blocks: strip the third block to compare.
    const auto sealed = fromBase64(*encryptString(plain, nistKey, nistIv));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->substr(0, 32), cipher);
}

TEST(ZozFile, RefusesDamagedText)
{
    const std::string sealed = *encryptString(items, key, iv);
    std::string lastChanged = sealed;
    lastChanged.back() = lastChanged.back() == 'A' ? 'B' : 'A';
    std::string wrongKey = key;
    wrongKey[0] = 'x';
    // Counter mode lets one plaintext byte be set by flipping the same ciphertext byte: a
    // text of 14 bytes ends in the pad bytes 02 02, one of 16 in sixteen bytes 10.
    const auto withPlainByte = [](std::size_t textSize, std::size_t at, char from, char to) {
        std::string bytes = *fromBase64(*encryptString(std::string(textSize, 'a'), key, iv));
        bytes[at] = static_cast<char>(bytes[at] ^ from ^ to);
        return toBase64(bytes);
    };
    struct Case {
        const char *what;
        std::string text;
        std::string key;
        std::string reason = {};
    };
    const Case cases[] = {
        {"last character changed", lastChanged, key},
        {"not Base64", "not base64 at all!", key},
        {"cut short", sealed.substr(0, sealed.size() - 4), key},
        {"empty", "", key},
        {"wrong key", sealed, wrongKey},
        {"short key", sealed, key.substr(1)},
        {"Base64 of a partial block", toBase64("0123456789"), key},
        {"padding length 0", withPlainByte(16, 31, '\x10', '\0'), key, "the padding is wrong"},
        {"padding length 17", withPlainByte(16, 31, '\x10', '\x11'), key, "the padding is wrong"},
        {"first pad byte disagrees", withPlainByte(14, 14, '\x02', '\x03'), key, "the padding is wrong"},
        {"first of sixteen pad bytes disagrees", withPlainByte(16, 16, '\x10', '\x0f'), key, "the padding is wrong"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(decryptString(c.text, c.key, iv, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (!c.reason.empty()) {
            EXPECT_EQ(error, c.reason) << c.what;
        }
    }
    // The same flips back give the text again: the cases above differ from a good file only there.
    EXPECT_EQ(decryptString(withPlainByte(14, 14, '\x02', '\x02'), key, iv), std::string(14, 'a'));
}

TEST(ZozFile, RefusesBytesThatAreNotUtf8)
{
    const auto sealed = encryptString("\xff\xfe not text", key, iv);
    ASSERT_TRUE(sealed);
    std::string error;
    EXPECT_FALSE(decryptString(*sealed, key, iv, &error));
    EXPECT_EQ(error, "the text is not UTF-8");
}

TEST(Base64, KnownTextsAndStrictDecoding)
{
    const std::pair<std::string, std::string> known[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}};
    for (const auto &[plain, coded] : known) {
        EXPECT_EQ(toBase64(plain), coded);
        EXPECT_EQ(fromBase64(coded), plain);
    }
    for (const char *bad : {"Zg=", "Zg===", "Z===", "Zh==", "Zm9=v", "Zm-v", "Zm9v\n", "=Zm9"})
        EXPECT_FALSE(fromBase64(bad)) << bad;
}

TEST(Utf8, ValidAndInvalidSequences)
{
    for (const char *good : {"", "abc", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xd8\xac\xd9\x87\xd8\xaf"})
        EXPECT_TRUE(isValidUtf8(good)) << good;
    for (const char *bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3", "\xe2\x82"})
        EXPECT_FALSE(isValidUtf8(bad));
}

TEST(FileNames, ProposedNamesAndUnsafeParts)
{
    EXPECT_EQ(zozFileName("ESP32C3"), "device_ESP32C3.zoz");
    EXPECT_EQ(widgetFileName("Hall"), "Hall.json");
    EXPECT_EQ(widgetFileName(""), "widget.json");
    EXPECT_EQ(nameOrNoName(""), "No name");
    EXPECT_EQ(nameOrNoName("Hall"), "Hall");
    // A chip type comes from the device: it must not steer a file out of its folder.
    EXPECT_EQ(zozFileName("../../x"), "device_.._.._x.zoz");
    EXPECT_EQ(safeFileNamePart(".."), "__");
    EXPECT_EQ(safeFileNamePart("."), "_");
    EXPECT_EQ(safeFileNamePart("a\\b\nc"), "a_b_c");
    EXPECT_EQ(safeFileNamePart("غرفة 1"), "غرفة 1");
}

} // namespace
