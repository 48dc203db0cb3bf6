#pragma once
// The full list the upload figures are taken over: 32 items that pass the upload check,
// one of each describable kind, then relays, each on a pin of its own.
#include "addpin.h"
#include "errorhandle.h"
#include "hex.h"

inline ItemList benchItems32()
{
    const int kinds[] = {0, 1, 3, 4, 7, 6, 9, 10, 11, 13, 16, 17, 19, 20, 21, 22, 23, 24, 25};
    ItemList items;
    int pin = 0;
    for (int k : kinds) {
        ConfigItem item = createItem(k, "ESP32");
        ItemBytes bytes = *hexStringToList(item.value("data"));
        bytes[2] = pin++;
        item.set("data", byteListToHexString(bytes));
        items.push_back(item);
    }
    while (items.size() < maxUploadItems)
        items.push_back(ConfigItem{{"data", byteListToHexString({2, 1, pin++, 13, 0, 200, 0})},
                                   {"name", "Switch"}, {"Icon", "71"}, {"Min", "0"}, {"Max", "100"},
                                   {"Unit", "V"}});
    return items;
}
