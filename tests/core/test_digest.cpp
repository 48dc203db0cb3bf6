/*
 * Compares generateHash with known SHA-256 digests, from empty text up to a million characters.
 */
#include "digest.h"

#include <gtest/gtest.h>

#include <string>

TEST(Digest, Sha256AsLowercaseHex)
{
    // The text is a std::string because the last row contains a null character: built with an
    // explicit length it keeps all three bytes, where a plain C string would end after the first.
    const struct {
        std::string text;
        const char *hash;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"{}", "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"},
        // Non-ASCII text is hashed as its UTF-8 bytes.
        {"جهد البطارية", "185bf7a0b209a2daaeb2990fba886fb680786f1625e9872cbd5b4a08da684172"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(generateHash(row.text), row.hash) << row.text.size();
}
