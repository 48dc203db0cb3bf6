// What the file actions and the upload's registry update cost: a configuration file of the
// largest list the upload takes, a widget file, and a registry of many devices. Prints
// figures; never fails on time.
#include "benchruns.h"
#include "itemsjson.h"
#include "save.h"
#include "widgetfile.h"
#include "zozfile.h"

#include <chrono>
#include <cstdio>
#include <string>

// Each figure is made the same way: its input is built once outside the timed lambda,
// microsecondsPer runs the lambda, and the size of the result goes into sink.
int main()
{
    const std::string key(32, 'k');
    const std::string iv(16, 'i');
    ItemList items;
    for (int i = 0; i < 32; ++i)
        items.push_back({{"data", "0201050d00c800"}, {"name", "Lampe d'entrée " + std::to_string(i)}, {"Icon", "71"},
                         {"Min", "0"}, {"Max", "100"}, {"Unit", "V"}, {"idc", std::to_string(i)}});
    const std::string plain = compactJson(itemsToJson(items));
    // Encrypted once here with the key and iv the decrypt run uses, so that run times decryption
    // alone.
    const std::string sealed = *encryptString(plain, key, iv);

    // Summing the sizes here and testing the sum at the end gives the timed calls a result the
    // program depends on.
    std::size_t sink = 0;
    const double encrypt = microsecondsPer(benchRuns(2000), [&] { sink += encryptString(plain, key, iv)->size(); });
    const double decrypt = microsecondsPer(benchRuns(2000), [&] { sink += decryptString(sealed, key, iv)->size(); });

    nlohmann::ordered_json widget = nlohmann::ordered_json::object();
    widget["type"] = "Automtion";
    widget["switchs"] = itemsToJson(items);
    // The hash is taken from this same widget, so the text carries the value that belongs to its
    // content.
    const std::string widgetText = widgetFileText(widget, widgetHash(widget), "Hall", "RIR Ivara");
    const double widgetRead
        = microsecondsPer(benchRuns(2000), [&] { sink += readWidgetFile(widgetText).file->name.size(); });

    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (int i = 0; i < 1000; ++i)
        devices.push_back({{"id", std::to_string(i)}, {"hash", std::string(64, 'a')}, {"mac", "6d6163"}});
    const std::string registry = compactJson(devices);
    // The ids run from 0 to 999, so 500 names an entry in the middle of the array. The registry
    // text stays unchanged, so each run starts from the same 1000 devices.
    const double registryUpdate = microsecondsPer(benchRuns(200), [&] {
        sink += updateDeviceRegistry(registry, "500", std::string(64, 'b'), "m").text->size();
    });

    std::printf("configuration file, 32 items (%zu bytes): encrypt %.1f us, decrypt %.1f us\n", sealed.size(),
                encrypt, decrypt);
    std::printf("widget file (%zu bytes): read and check %.1f us\n", widgetText.size(), widgetRead);
    std::printf("device registry, 1000 devices (%zu bytes): update one %.1f us\n", registry.size(), registryUpdate);
    return sink == 0 ? 1 : 0;
}
