/*
 * Checks how an item list, whose items are ordered pairs of member name and text, becomes JSON and
 * is read back. itemsToJson and compactJson write it; itemsFromJson checks an already parsed
 * value, and itemsFromJsonText starts from text and so can also fail in parsing. A value has to be
 * an array, then short enough, then hold only objects whose members are texts. A refusal returns
 * no list and, if the caller passed an error string, says why.
 */
#include "itemsjson.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

TEST(ItemsJson, RoundTripKeepsMemberOrder)
{
    // The order of data and name differs between the two items, so sorting or a fixed order would
    // show. The upper case hex must come back unchanged, and an item without members must not be
    // dropped.
    const ItemList items{
        {{"data", "0201050d00c800"}, {"name", "Switch"}, {"Icon", "71"}, {"idc", "0"}},
        {{"name", "Lampe à l'entrée"}, {"data", "0B01110D001100"}},
        {},
    };
    const json encoded = itemsToJson(items);
    EXPECT_EQ(compactJson(encoded),
              R"([{"data":"0201050d00c800","name":"Switch","Icon":"71","idc":"0"},)"
              R"({"name":"Lampe à l'entrée","data":"0B01110D001100"},{}])");
    std::string error;
    EXPECT_EQ(itemsFromJson(json::parse(compactJson(encoded)), &error), items) << error;
    // A default-built JSON value would be written as null, so an empty list has to be made an
    // array on purpose.
    EXPECT_EQ(compactJson(itemsToJson({})), "[]");
}

TEST(ItemsJson, RefusesAnythingButAnArrayOfTextObjects)
{
    // Items are counted from 1 in the message: in [{},{"name":null}] the fault is in the second,
    // hence "item 2". The row "[]" in quotes is a JSON text, not an array.
    const struct {
        const char *text;
        const char *reason;
    } rows[] = {
        {R"({"data":"00"})", "the item list is not a JSON array"},
        {R"("[]")", "the item list is not a JSON array"},
        {"null", "the item list is not a JSON array"},
        {R"([{"data":"00"},"0201"])", "item 2 is not a JSON object"},
        {R"([[]])", "item 1 is not a JSON object"},
        {R"([{"data":"00","Min":0}])", R"(item 1 member "Min" is not a text)"},
        {R"([{},{"name":null}])", R"(item 2 member "name" is not a text)"},
        {R"([{"name":{"a":"b"}}])", R"(item 1 member "name" is not a text)"},
        {R"([{"b":true}])", R"(item 1 member "b" is not a text)"},
    };
    for (const auto &row : rows) {
        std::string error;
        EXPECT_FALSE(itemsFromJson(json::parse(row.text), &error).has_value()) << row.text;
        EXPECT_EQ(error, row.reason) << row.text;
        EXPECT_FALSE(itemsFromJson(json::parse(row.text)).has_value());  // no error wanted
    }
}

TEST(ItemsJson, ReadsItemListsFromText)
{
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const struct {
        const char *what;
        std::string text;
        bool reads;
        std::string reason;
    } rows[] = {
        {"a list", R"([{"data":"0201050d00c800","name":"Switch"}])", true, ""},
        {"not JSON", "[{", false, "the text is not JSON (parse error"},
        {"not a list", "{}", false, "the item list is not a JSON array"},
        // A deep member followed by others used to overflow the stack while it was parsed.
        {"deep member", R"([{"data":)" + deep + R"(,"name":"a","Icon":"1","Min":"0"}])", false,
         "the text is not JSON (nested deeper than 64 levels)"},
    };
    for (const auto &row : rows) {
        std::string error;
        const auto items = itemsFromJsonText(row.text, &error);
        EXPECT_EQ(items.has_value(), row.reads) << row.what;
        // Only the start is compared, since a parse error goes on with details. The empty reason
        // of the row that reads matches any error text.
        EXPECT_EQ(error.substr(0, row.reason.size()), row.reason) << row.what;
    }
}

TEST(ItemsJson, CompactTextEscapesAndUtf8)
{
    const json value = {{"q", "a\"b\\c/d\n\t\x01"}, {"ar", "جهد"}, {"n", nullptr}, {"t", true}};
    EXPECT_EQ(compactJson(value),
              "{\"q\":\"a\\\"b\\\\c/d\\n\\t\\u0001\",\"ar\":\"جهد\",\"n\":null,\"t\":true}");
    // Invalid UTF-8 (from an edited file) is replaced, never thrown.
    const json broken = {{"name", std::string("ok\xff\xfe")}};
    // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8, so the two bytes give six.
    EXPECT_EQ(compactJson(broken), "{\"name\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

// A list far longer than anyone edits is refused as a whole, before any item is read; up to
// the limit every item is read.
TEST(ItemsJson, RefusesAListLongerThanTheLimit)
{
    // Builds an array of count equal items. The comma goes before each item but the first, because
    // JSON allows none after the last.
    const auto listOf = [](std::size_t count) {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i)
            text += i ? R"(,{"data":"0201050d00c800"})" : R"({"data":"0201050d00c800"})";
        return text + "]";
    };
    // The expected texts spell out 1000 and 1001, so they must be changed together with
    // maxListItems.
    const struct {
        std::size_t count;
        bool reads;
        std::string reason;
    } rows[] = {
        {maxListItems, true, ""},
        {maxListItems + 1, false, "the list holds 1001 items, more than the 1000 a list may hold"},
        {6000, false, "the list holds 6000 items, more than the 1000 a list may hold"},
    };
    for (const auto &row : rows) {
        std::string error;
        const auto items = itemsFromJsonText(listOf(row.count), &error);
        EXPECT_EQ(items.has_value(), row.reads) << row.count;
        // A refusal must give no list at all, not the first 1000 items; 0 stands for that case on
        // both sides.
        EXPECT_EQ(items ? items->size() : 0, row.reads ? row.count : 0);
        EXPECT_EQ(error, row.reason) << row.count;
    }
    // Counted before the items are looked at: the length is the reason, not a bad item.
    std::string error;
    EXPECT_FALSE(itemsFromJson(json(std::vector<int>(maxListItems + 1, 7)), &error));
    EXPECT_EQ(error, "the list holds 1001 items, more than the 1000 a list may hold");
}
