// The program's own writers of the saved work and the device registry, writing two large
// versions in turn for ever, for the test that kills it mid-write.
//
//   daz-test-write-loop savedwork|registry TARGET --once N   writes version N (0, 1, 2), exits
//   daz-test-write-loop savedwork|registry TARGET            writes 1, 2, 1, 2 ... until killed,
//                                                            printing a line after each write
//
// TARGET is the preference file for the saved work and the working folder of "data.json"
// for the registry. Version 0 is the starting file; the others are what the loop writes.
#include "atomicfile.h"
#include "configstate.h"
#include "deviceregistry.h"
#include "itemsjson.h"
#include "save.h"
#include "settingspreferencestore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// Large enough that one write takes a while (some 100 kB), small enough that a loop turn
// stays short in a sanitized build.
constexpr int savedItems = 800;
constexpr int registryDevices = 1000;
const QString deviceId = QStringLiteral("dev-0");

ItemList itemsOf(int version)
{
    ItemList items;
    for (int i = 0; i < savedItems; ++i)
        items.push_back(ConfigItem{{"data", "0201050d00c800"},
                                   {"name", "Version " + std::to_string(version) + " item " + std::to_string(i)},
                                   {"Icon", "71"}, {"Min", "0"}, {"Max", "100"}, {"Unit", "V"}});
    return items;
}

QString hashOf(int version)
{
    return QString(64, QChar(u'a' + version));
}

// The registry every version starts from: many devices, the first one the loop updates.
bool writeRegistrySeed()
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < registryDevices; ++i)
        list.push_back({{"id", "dev-" + std::to_string(i)}, {"hash", hashOf(0).toStdString()},
                        {"mac", "6b6579" + std::to_string(i)}});
    return writeFileAtomically(QString::fromUtf8(deviceRegistryFileName.data(), qsizetype(deviceRegistryFileName.size())),
                               QByteArray::fromStdString(compactJson(list)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != "savedwork" && args[1] != "registry")) {
        std::fprintf(stderr, "usage: daz-test-write-loop savedwork|registry TARGET [--once N]\n");
        return 2;
    }
    const bool savedWork = args[1] == "savedwork";
    const QString target = args[2];
    const qsizetype once = args.indexOf("--once");
    const int onceVersion = once > 0 && once + 1 < args.size() ? args[once + 1].toInt() : -1;

    std::unique_ptr<SettingsPreferenceStore> prefs;
    if (savedWork)
        prefs = std::make_unique<SettingsPreferenceStore>(target);
    else if (!QDir::setCurrent(target))
        return 1;
    ConfigState state({.preferences = prefs.get()});

    // Made once, so a turn of the loop is the writing alone.
    const ItemList lists[] = {itemsOf(0), itemsOf(1), itemsOf(2)};
    const auto write = [&](int version) {
        if (savedWork) {
            state.replaceItems(lists[version]);
            state.saveincahe();
        } else if (version > 0) {
            // The program's registry writer, with a fixed upload time so each version is
            // one known text.
            tryRecordDevice(QString::fromUtf8(deviceRegistryFileName.data(), qsizetype(deviceRegistryFileName.size())),
                            deviceId, hashOf(version), QStringLiteral("6b6579"),
                            QStringLiteral("2026-01-0%1T00:00:00Z").arg(version));
        }
    };
    if (onceVersion >= 0) {
        if (!savedWork && !writeRegistrySeed())
            return 1;
        write(onceVersion);
        return 0;
    }
    for (int version = 1;; version = 3 - version) {
        write(version);
        std::puts("wrote");
        std::fflush(stdout);
    }
}
