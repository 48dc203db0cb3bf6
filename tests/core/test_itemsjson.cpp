#include "itemsjson.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

TEST(ItemsJson, RoundTripKeepsMemberOrder)
{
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
    EXPECT_EQ(compactJson(itemsToJson({})), "[]");
}

TEST(ItemsJson, RefusesAnythingButAnArrayOfTextObjects)
{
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
    EXPECT_EQ(compactJson(broken), "{\"name\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}
