// An item list as files and the command line give it: read, checked before an upload,
// its pins analysed on every chip, described by both generation variants and drawn as cards.
#include "card.h"
#include "errorhandle.h"
#include "itemsjson.h"
#include "pinanalysis.h"
#include "widget.h"
#include "widgetfile.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void generate(const ItemList &items, WidgetVariant variant, const std::string &deviceName)
{
    ItemList working = items;
    const Generation generation = variant == WidgetVariant::Online ? createwidget(working, deviceName, "5")
                                                                   : createwidgetx(working, deviceName, "5");
    if (generation.error) {
        // A pass that fails leaves the items as they were and produces nothing.
        if (working != items || !generation.deviceConfig.empty() || !generation.fullwidget.empty())
            std::abort();
        return;
    }
    if (working.size() != items.size() || generation.deviceConfig.size() > items.size())
        std::abort();
    // The description is hashed and saved; its file opens again without a warning.
    const std::string hash = widgetHash(generation.fullwidget);
    const WidgetFileRead read = readWidgetFile(widgetFileText(generation.fullwidget, hash, deviceName, ""));
    if (!read.file || read.hashMismatch)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto items = itemsFromJsonText(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!items)
        return 0;
    errorchck(*items);
    for (const char *chip : {"ESP8266", "ESP32", "ESP32C3", "ESP32S3", ""}) {
        // Every finding names its pin and only items of the list, in order.
        const auto findings = analysePins(*items, chip);
        for (const PinFinding &finding : findings) {
            if (finding.items.empty() || finding.reason.empty() || finding.items.back() > items->size()
                || !std::is_sorted(finding.items.begin(), finding.items.end()))
                std::abort();
        }
        // Each item's warnings are findings that name it.
        const auto perItem = findingsPerItem(findings, items->size());
        for (std::size_t item = 0; item < perItem.size(); ++item) {
            for (std::size_t f : perItem[item]) {
                if (f >= findings.size()
                    || !std::binary_search(findings[f].items.begin(), findings[f].items.end(), item + 1))
                    std::abort();
            }
        }
    }
    generate(*items, WidgetVariant::Online, "");
    generate(*items, WidgetVariant::File, "Kitchen");
    for (const ConfigItem &item : *items)
        cardModel(item);
    return 0;
}
