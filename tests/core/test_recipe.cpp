/*
 * Checks that a recipe has a single canonical JSON text, that its fingerprint follows from that
 * text, and that reading refuses malformed input with a specific message. One fixed recipe exists
 * both as a struct and as its expected text, and the two must be changed together. The tests write
 * the struct, read the text back, or alter one piece of either and look at the result. The last
 * test does the same through real files in a temporary directory.
 */
#include "recipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::string zeros(64, '0');

// The flasher digest goes with flash being true, since the reader refuses a digest given without
// it.
Recipe kitchen()
{
    Recipe recipe;
    recipe.items = {ConfigItem{{"data", "1"}, {"name", "Lamp"}}};
    recipe.name = "Kitchen";
    recipe.company = "RIR Ivara";
    recipe.icon = "7";
    recipe.online = false;
    recipe.flash = true;
    recipe.flasherSha256 = zeros;
    recipe.baudRate = "921600";
    recipe.erase = true;
    return recipe;
}

// Members stand in canonical order with no spacing and no line end. It is built from zeros at
// start-up, so it must stay below that constant.
const std::string kitchenText = R"({"items":[{"data":"1","name":"Lamp"}],"name":"Kitchen","company":"RIR Ivara",)"
                                R"("icon":"7","online":false,"flash":true,"flasherSha256":")"
                                + zeros + R"(","baudRate":"921600","erase":true})";

} // namespace

TEST(Recipe, CanonicalTextAndFingerprintOfAFixedRecipe)
{
    EXPECT_EQ(recipeCanonicalText(kitchen()), kitchenText);
    // printf '%s' "$kitchenText" | sha256sum | cut -c1-12
    EXPECT_EQ(recipeFingerprint(kitchen()), "7e7c03639a46");
}

TEST(Recipe, ReadsBackWhatItWritesWhateverTheMemberOrderAndSpacing)
{
    std::string error;
    const auto read = recipeFromText(kitchenText + "\n", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, kitchen());
    const std::string reordered = R"({ "erase": true, "baudRate": "921600", "flasherSha256": ")" + zeros
                                + R"(", "flash": true, "online": false, "icon": "7", "company": "RIR Ivara",
                                  "name": "Kitchen", "items": [ { "data": "1", "name": "Lamp" } ] })";
    const auto other = recipeFromText(reordered, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(recipeCanonicalText(*other), kitchenText);
    EXPECT_EQ(recipeFingerprint(*other), "7e7c03639a46");
}

TEST(Recipe, EveryMemberChangesTheFingerprint)
{
    const std::string base = recipeFingerprint(kitchen());
    // One copy per recipe member, each altered in one place below; a new member needs a larger
    // count and its own line. Copy 5 keeps its digest with flash off, which the reader would
    // refuse, but the fingerprint is taken straight from the struct.
    std::vector<Recipe> changed(9, kitchen());
    changed[0].items[0].set("data", "2");
    changed[1].name = "Hall";
    changed[2].company = "";
    changed[3].icon = "5";
    changed[4].online = true;
    changed[5].flash = false;
    changed[6].flasherSha256 = std::string(64, '1');
    changed[7].baudRate = "115200";
    changed[8].erase = false;
    for (const Recipe &recipe : changed)
        EXPECT_NE(recipeFingerprint(recipe), base) << recipeCanonicalText(recipe);
}

TEST(Recipe, RefusesBadFilesSayingWhatIsWrong)
{
    // Replaces the first match only, and the searched text must occur, or replace throws
    // std::out_of_range. The name case includes "Kitchen" because the item has a "name" too,
    // earlier in the text.
    const auto with = [](const std::string &from, const std::string &to) {
        std::string text = kitchenText;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        std::string error;
    };
    // The 100 nested arrays are well-formed JSON, yet must be refused as if they were not.
    const Case cases[] = {
        {"", "it is not JSON (parse error at line 1, column 1"},
        {"[1]", "it is not a recipe (a JSON object)"},
        {std::string(100, '[') + std::string(100, ']'), "it is not JSON"},
        {with(R"("erase":true)", R"("erase":true,"x":1)"), "it has a member no recipe has"},
        {with(R"(,"erase":true)", ""), "member \"erase\" is missing"},
        {with(R"("items":[{"data":"1","name":"Lamp"}])", R"("items":{})"), "member \"items\": the item list is not a JSON array"},
        {with(R"("name":"Kitchen")", R"("name":7)"), "member \"name\" is not a text"},
        {with(R"("icon":"7")", R"("icon":7)"), "member \"icon\" is not a text"},
        {with(R"("online":false)", R"("online":"no")"), "member \"online\" is not true or false"},
        {with(R"("erase":true)", R"("erase":null)"), "member \"erase\" is not true or false"},
        {with(zeros, "ABC"), "member \"flasherSha256\" is not 64 lowercase hex digits"},
        {with(zeros, std::string(64, 'A')), "member \"flasherSha256\" is not 64 lowercase hex digits"},
        {with(R"("flash":true)", R"("flash":false)"), "member \"flasherSha256\" is given without \"flash\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        std::string error;
        EXPECT_FALSE(recipeFromText(c.text, &error));
        // Expected errors are prefixes, so parser details after them may vary.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST(Recipe, AFileIsNamedInItsError)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "recipe-XXXXXX").string();
    // mkdtemp fills in the X characters in place, hence the writable string.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = (dir / "line.recipe").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(path) << "{}";
    std::string error;
    EXPECT_FALSE(readRecipeFile(path, &error));
    EXPECT_EQ(error, path + ": member \"items\" is missing");
    EXPECT_FALSE(readRecipeFile((dir / "none").string(), &error));
    EXPECT_NE(error.find("none"), std::string::npos);
    std::ofstream(path) << kitchenText << "\n";
    EXPECT_TRUE(readRecipeFile(path, &error));
    std::filesystem::remove_all(dir);
}
