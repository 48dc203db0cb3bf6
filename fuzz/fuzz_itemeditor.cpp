// Edited item data: a record's bytes opened in the pin editor, changed row by row with the
// options the sheet offers or any text, and drawn as a card after every change. The input
// holds the chip, the record's "data" text and then the choices.
#include "bottomnavigton.h"
#include "card.h"
#include "hex.h"
#include "pineditor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 5> chipTypes{"ESP8266", "ESP32", "ESP32C3", "ESP32S3", "unknown"};

void drawCard(const ItemBytes &bytes)
{
    ConfigItem item{{"data", byteListToHexString(bytes)}, {"name", "Switch"}, {"Icon", "71"}, {"idc", "0"}};
    cardModel(item);
}

void checkBytes(const ItemBytes &bytes)
{
    // Every edit keeps a record the device can take: values 0 to 255 and a kind code.
    if (bytes.empty())
        std::abort();
    for (int value : bytes)
        if (value < 0 || value > 255)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string_view chip = input.PickValueInArray(chipTypes);
    const std::string dataText = input.ConsumeRandomLengthString();
    cardModel(ConfigItem{{"data", dataText}});
    auto working = openWorkingCopy(dataText);
    if (!working)
        return 0;
    checkBytes(*working);

    while (input.remaining_bytes() > 0) {
        const PinEditorModel model = pinEditorRows(*working, chip);
        const int rowId = input.ConsumeIntegralInRange<int>(-1, 63);
        std::string choice;
        const PinEditorRow *row = nullptr;
        for (const PinEditorRow &r : model.rows)
            if (r.rowId == rowId)
                row = &r;
        if (row && !row->options.empty() && input.ConsumeBool())
            choice = row->options[input.ConsumeIntegralInRange<std::size_t>(0, row->options.size() - 1)];
        else
            choice = input.ConsumeRandomLengthString(16);
        *working = applyPinChoice(std::move(*working), rowId, choice);
        if (input.ConsumeBool())
            *working = applyAnalogMode(std::move(*working), analogModeNumber(input.ConsumeRandomLengthString(8)));
        checkBytes(*working);
        drawCard(*working);
    }
    return 0;
}
