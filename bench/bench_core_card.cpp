// How long the screen's per-redraw work takes: a card for every item of a long list, and the
// pin editor rows of the item being edited. Prints figures; never fails on time.
#include "benchruns.h"
#include "card.h"
#include "pineditor.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main()
{
    const std::vector<std::string> records{
        "0201050d00c800", "0001050d0b1100", "0901020d001100", "0b01110d001100", "06100500020e0c",
        "070102c8001100", "0d010d0d003700", "13011b0d0011c8", "1103040d001100", "1501150d040500",
    };
    ItemList items;
    for (int i = 0; i < 100; ++i)
        items.push_back({{"data", records[static_cast<std::size_t>(i) % records.size()]},
                         {"name", "Item " + std::to_string(i)}, {"Icon", "71"}, {"idc", std::to_string(i)}});

    std::size_t sink = 0;
    const double cards = microsecondsPer(200, [&] {
        for (const auto &item : items)
            sink += cardModel(item).summary.size();
    });
    const auto relay = *openWorkingCopy("0201050d00c800");
    const double rows = microsecondsPer(2000, [&] { sink += pinEditorRows(relay, "ESP32S3").rows.size(); });
    const double choice = microsecondsPer(20000, [&] {
        sink += applyPinChoice(relay, pinEditorRows(relay, "ESP8266").rows[1].rowId, "14").size();
    });

    std::printf("cards for a 100-item list: %.1f us\n", cards);
    std::printf("pin editor rows of a relay on ESP32S3: %.1f us\n", rows);
    std::printf("rows plus one choice on ESP8266: %.2f us\n", choice);
    return sink == 0 ? 1 : 0;
}
