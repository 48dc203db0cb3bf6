/*
 * Checks reading item lists and keys files from disk, using real files that each test writes into
 * its own temporary folder. readItemsFile takes JSON, encrypted text or either, depending on the
 * format passed in, and readKeysFileAt reads a keys file by its path. Both return nothing on a
 * refusal and put the reason in the caller's string. The refusal tests therefore look at that
 * message, for what it must say and for what it must not repeat from the file.
 */
#include "itemsfile.h"
#include "keysfile.h"
#include "wholefile.h"
#include "zozfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The same key and iv go to encryptString directly and to readItemsFile through secret, so what a
// test seals can be opened again.
const std::string key(32, '\x5a');
const std::string iv = "0123456789abcdef";
const ZozSecret secret{key, iv};
const std::string items = R"([{"data":"0201050d00c800","name":"Kitchen"},{"data":"0001050d0b1100","name":"DHT"}])";

// A fresh folder per test, removed with it.
class ItemsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "itemsfile-XXXXXX").string();
        // mkdtemp writes the final name over the six X's in place, so it needs a writable string,
        // and folder is set only afterwards. If it fails, the fatal assertion keeps the test body
        // from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string file(const std::string &name, const std::string &bytes)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary and closes at the end of this statement, so the bytes are
        // written out before the path reaches a reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path folder;
};

TEST_F(ItemsFile, ReadsTheListInEachFormatThatAcceptsIt)
{
    const std::string json = file("items.json", items);
    const std::string zoz = file("items.zoz", *encryptString(items, key, iv));
    // Both files are also tried with jsonOrZoz, which has to find out by itself which of the two
    // kinds it was given.
    struct Case {
        std::string path;
        ItemsFileFormat format;
    } cases[] = {{json, ItemsFileFormat::json}, {json, ItemsFileFormat::jsonOrZoz}, {zoz, ItemsFileFormat::jsonOrZoz},
                 {zoz, ItemsFileFormat::zoz}};
    for (const Case &c : cases) {
        std::string error;
        const auto list = readItemsFile(c.path, c.format, &error, secret);
        // Stops the test on a refusal, because the lines below use the list without checking it.
        ASSERT_TRUE(list) << c.path << ": " << error;
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(list->at(0).value("name"), "Kitchen");
        EXPECT_EQ(list->at(1).value("data"), "0001050d0b1100");
    }
}

TEST_F(ItemsFile, RefusalNamesThePathAndTheReasonWithoutQuotingTheFile)
{
    std::filesystem::create_directory(folder / "folder.json");
    // Both texts are sealed with the right key and so can be opened; their refusal must come from
    // what is inside, an object in place of a list and words that are not JSON.
    const std::string sealedObject = *encryptString(R"({"data":"02"})", key, iv);
    const std::string sealedText = *encryptString("secret words", key, iv);
    // want is only a part of the message, since the folder's name differs on each run. In
    // deep.json, 65 brackets are one level over the limit of 64.
    struct Case {
        std::string path;
        ItemsFileFormat format;
        std::string want;
    } cases[] = {
        {(folder / "folder.json").string(), ItemsFileFormat::json, "folder.json is a folder, not a file"},
        {(folder / "missing.json").string(), ItemsFileFormat::jsonOrZoz, "cannot read " + (folder / "missing.json").string()},
        {file("escape.json", "[{\"data\":\"02\x1b[2J secret"), ItemsFileFormat::json, "escape.json: it is not JSON (parse error at line 1"},
        {file("empty.json", ""), ItemsFileFormat::json, "empty.json: it is not JSON ("},
        {file("deep.json", std::string(65, '[') + std::string(65, ']')), ItemsFileFormat::jsonOrZoz, "deep.json: nested deeper than 64 levels"},
        {file("object.json", R"({"data":"02"})"), ItemsFileFormat::jsonOrZoz, "object.json: "},
        {file("member.json", R"([{"Icon":5}])"), ItemsFileFormat::json, "member.json: item 1 member \"Icon\" is not a text"},
        {file("garbage.zoz", "not base64! secret"), ItemsFileFormat::jsonOrZoz, "garbage.zoz: neither a JSON item list nor a configuration file ("},
        {file("garbage2.zoz", "not base64! secret"), ItemsFileFormat::zoz, "garbage2.zoz: "},
        {file("plain.json", items), ItemsFileFormat::zoz, "plain.json: "},
        {file("text.zoz", sealedText), ItemsFileFormat::jsonOrZoz, "text.zoz: the configuration file does not hold JSON"},
        {file("object.zoz", sealedObject), ItemsFileFormat::zoz, "object.zoz: "},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(readItemsFile(c.path, c.format, &error, secret)) << c.path;
        EXPECT_NE(error.find(c.want), std::string::npos) << c.path << " said: " << error;
        // Several files hold the word "secret", and one holds an escape byte that could drive a
        // terminal showing the message. The file names must not contain that word, because
        // messages name the path.
        EXPECT_EQ(error.find("secret"), std::string::npos) << c.path << " quoted the file: " << error;
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << c.path;
    }
}

TEST_F(ItemsFile, AFileLargerThanAnyListIsRefusedBeforeItIsParsed)
{
    // The two brackets bring the file to maxUserFileBytes + 2. Blanks between brackets are valid
    // JSON for an empty list, so the size is the only ground for refusing it.
    const std::string path = file("huge.json", "[" + std::string(maxUserFileBytes, ' ') + "]");
    std::string error;
    EXPECT_FALSE(readItemsFile(path, ItemsFileFormat::jsonOrZoz, &error, secret));
    EXPECT_EQ(error, path + " is larger than 16 MiB");
    // The same bytes without the limit are read whole.
    EXPECT_EQ(readWholeFile(path)->size(), maxUserFileBytes + 2);
}

TEST_F(ItemsFile, KeysFileAtAPathIsRefusedWithItsNameAndWhy)
{
    struct Case {
        std::string name, text, want;
    } cases[] = {
        {"notjson.keys", "token: secret", "notjson.keys cannot be used as a keys file: "},
        {"notoken.keys", R"({"password":"secret"})", "notoken.keys cannot be used as a keys file: it has no \"token\" text"},
        {"badserver.keys", R"({"token":"secret","password":"secret","server":"evil.example/x"})",
         "badserver.keys cannot be used as a keys file: " + unusableServerReason()},
    };
    for (const Case &c : cases) {
        std::string refusal;
        EXPECT_FALSE(readKeysFileAt(file(c.name, c.text), &refusal)) << c.name;
        // rfind from position 0 can match only at the start, so the message has to open with the
        // file's name.
        EXPECT_EQ(refusal.rfind(c.want, 0), 0u) << c.name << " said: " << refusal;
        EXPECT_EQ(refusal.find("secret"), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find(folder.string()), std::string::npos) << "only the file's name: " << refusal;
    }
    std::string refusal;
    EXPECT_FALSE(readKeysFileAt((folder / "missing.keys").string(), &refusal));
    // The name comes first, then the reason passed on from the failed read; what follows "cannot
    // read " is left open here.
    EXPECT_EQ(refusal.rfind("missing.keys cannot be used as a keys file: cannot read ", 0), 0u) << refusal;
    const auto read = readKeysFileAt(file("good.keys", R"({"token":"t","password":"p"})"), &refusal);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->token, "t");
    EXPECT_EQ(read->password, "p");
    // A keys file without a server is still accepted, and the member stays unset.
    EXPECT_FALSE(read->server);
}

} // namespace
