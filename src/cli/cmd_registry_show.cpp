// registry show ID: a unit's story, the device as recorded and every pass of its board.
#include "cmd_registry.h"

#include "command.h"
#include "deviceregistry.h"
#include "passrecord.h"
#include "postgresregistry.h"
#include "save.h"
#include "stationlog.h"
#include "stationlogline.h"
#include "terminaltext.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace cmd_registry_show {

using cmd_registry::fail;
using Json = nlohmann::ordered_json;

// Takes the device by value so the passes can be added to it. The JSON type keeps insertion order,
// so "passes" comes after whatever fields the caller set.
int print(Json device, const std::vector<PassRecord> &passes)
{
    Json list = Json::array();
    for (const PassRecord &pass : passes)
        list.push_back(passJson(pass));
    device["passes"] = std::move(list);
    // Without the replace handler, one recorded text with broken UTF-8 would make dump throw and
    // nothing of the story would be shown.
    std::cout << terminalJson(device.dump(2, ' ', false, Json::error_handler_t::replace)) << std::endl;
    return cliexit::ok;
}

int fromServer(const std::string &id, const QString &uri, PostgresRegistry &registry)
{
    QString error;
    if (!cmd_registry::openRegistry(registry, uri, &error))
        return fail(error.toStdString());
    // Kept apart from `error` because its emptiness carries meaning: no row with an empty text is
    // a device not found, no row with a text is a failed query.
    QString findError;
    const auto row = registry.find(QString::fromStdString(id), &findError);
    if (!row && !findError.isEmpty())
        return fail(findError.toStdString());
    // Asked even when there is no row, since the passes alone can make a story.
    const auto passes = registry.passesOf(QString::fromStdString(id), &error);
    if (!passes)
        return fail(error.toStdString());
    // A board that never got through has passes and no row.
    if (!row && passes->empty())
        return fail("no device \"" + id + "\" in the registry");
    // The id is the one asked for, not read from the row, so it is present either way. The row's
    // fields are left out, not set to null, when there is no row.
    Json device;
    device["id"] = id;
    if (row) {
        device["mac"] = row->mac.toStdString();
        device["hash"] = row->hash.toStdString();
        device["uploaded"] = row->uploaded.toStdString();
        device["station"] = row->station.toStdString();
        device["config"] = row->config.toStdString();
        device["widget"] = row->widget.toStdString();
    }
    return print(std::move(device), *passes);
}

// The station's own records: the device's entry in data.json and its lines in the station log.
int fromWorkingFolder(const std::string &id)
{
    int failure = 0;
    // A missing file leaves `failure` at 0 and is no error yet: either file alone is enough. Each
    // call is checked at once, so a file that exists but cannot be read ends the command.
    const auto registryText = cmd_registry::workingFile(deviceRegistryPath(), &failure);
    if (failure)
        return failure;
    const auto logText = cmd_registry::workingFile(stationlog::defaultPath(), &failure);
    if (failure)
        return failure;
    if (!registryText && !logText)
        return cmd_registry::usageError(
                "no shared registry, and no data.json or station-log.csv here: give --registry URI or set "
                "settings/registryUrl");
    std::optional<RegistryEntry> entry;
    if (registryText) {
        // A data.json that is not an array ends the command even when the station log has passes
        // for this id, so a damaged list is not passed off as an absent device.
        const auto entries = readDeviceRegistry(*registryText);
        if (!entries)
            return fail(std::string(deviceRegistryFileName) + " is not a device list (a JSON array)");
        for (const RegistryEntry &each : *entries)
            if (each.id == id) {
                // The first entry with the id wins; later duplicates are ignored.
                entry = each;
                break;
            }
    }
    // No log counts as no passes, which lets a device known only from data.json still be printed.
    const std::vector<PassRecord> passes = logText ? passesOfDevice(readStationLog(*logText), id)
                                                   : std::vector<PassRecord>();
    if (!entry && passes.empty())
        return fail("no device \"" + id + "\" in " + std::string(deviceRegistryFileName) + " or "
                    + stationlog::fileName.toStdString());
    Json device;
    device["id"] = id;
    if (entry) {
        // This entry fills three fields where the shared registry's row fills six: station, config
        // and widget do not appear in the output from the working folder.
        device["mac"] = entry->mac;
        device["hash"] = entry->hash;
        device["uploaded"] = entry->uploaded;
    }
    return print(std::move(device), passes);
}

// With an empty address the registry object is not touched at all.
int run(const std::string &id, const QString &uri, PostgresRegistry &registry)
{
    return uri.isEmpty() ? fromWorkingFolder(id) : fromServer(id, uri, registry);
}

} // namespace cmd_registry_show
