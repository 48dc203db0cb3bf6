// registry: the line's shared registry on a PostgreSQL server, from the command line.
#include "appsettings.h"
#include "atomicfile.h"
#include "command.h"
#include "credentialstore.h"
#include "keychaincredentialstore.h"
#include "outboxdelivery.h"
#include "postgresregistry.h"
#include "settingspreferencestore.h"
#include "sharedrows.h"
#include "terminaltext.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QTimer>

#include <iostream>

namespace cmd_registry {

const char *const usageLine = "registry sync|show ID|export --csv FILE [--registry URI]";

int fail(const std::string &message)
{
    std::cerr << "registry: " << terminalText(message) << "\n";
    return cliexit::failure;
}

int usageError(const std::string &message)
{
    std::cerr << "registry: " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

// The registry's password from the credential store; "" when it holds none or does not
// answer, and then libpq looks in its password or service file.
QString storedPassword()
{
    KeychainCredentialStore keychain;
    QString password;
    QEventLoop loop;
    bool answered = false;
    keychain.read(credentialkeys::registryPassword, [&](const CredentialStore::ReadResult &result) {
        if (result.available && result.value)
            password = *result.value;
        answered = true;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return password;
}

int sync(PostgresRegistry &registry, const QString &uri)
{
    const QString outbox = sharedOutboxPath();
    const int before = sharedOutboxCount(outbox);
    const OutboxDelivery delivery = deliverToSharedRegistry(registry, uri, storedPassword(), outbox, std::nullopt);
    if (!delivery.movedAside.isEmpty())
        std::cerr << "registry: an unreadable outbox was moved to " << terminalText(delivery.movedAside.toStdString())
                  << "\n";
    if (delivery.waiting > 0) {
        std::cerr << "registry: " << terminalText(sharedOutboxWaitingNotice(delivery.waiting).toStdString()) << "\n";
        return fail(delivery.error.toStdString());
    }
    if (!delivery.error.isEmpty())
        return fail(delivery.error.toStdString());
    std::cout << "sent " << std::max(0, before - delivery.waiting) << ", nothing waits\n";
    return cliexit::ok;
}

bool openRegistry(PostgresRegistry &registry, const QString &uri, QString *error)
{
    return registry.open(uri, storedPassword(), error);
}

int show(PostgresRegistry &registry, const QString &uri, const std::string &id)
{
    QString error;
    if (!openRegistry(registry, uri, &error))
        return fail(error.toStdString());
    const auto row = registry.find(QString::fromStdString(id), &error);
    if (!row)
        return fail(error.isEmpty() ? "no device \"" + id + "\" in the registry" : error.toStdString());
    nlohmann::ordered_json json;
    json["id"] = row->id.toStdString();
    json["mac"] = row->mac.toStdString();
    json["hash"] = row->hash.toStdString();
    json["uploaded"] = row->uploaded.toStdString();
    json["station"] = row->station.toStdString();
    json["config"] = row->config.toStdString();
    json["widget"] = row->widget.toStdString();
    std::cout << terminalJson(json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << std::endl;
    return cliexit::ok;
}

int exportCsv(PostgresRegistry &registry, const QString &uri, const std::string &file)
{
    QString error;
    if (!openRegistry(registry, uri, &error))
        return fail(error.toStdString());
    qint64 rows = 0;
    // Written as the rows arrive, in pieces of about a megabyte.
    const bool written = writeFileAtomicallyStreamed(
            QString::fromStdString(file), [&](const PieceWriter &write, QString *reason) {
                std::string piece = sharedCsvHeader();
                bool ok = true;
                const bool all = registry.forEachRow(
                        [&](const SharedRegistry::Row &row) {
                            piece += sharedCsvLine({row.id.toStdString(), row.hash.toStdString(), row.mac.toStdString(),
                                                    row.uploaded.toStdString()},
                                                   row.station.toStdString());
                            ++rows;
                            if (piece.size() >= (1 << 20)) {
                                ok = write(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
                                piece.clear();
                            }
                            return ok;
                        },
                        reason);
                return all && ok && write(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            },
            &error);
    if (!written)
        return fail(file + ": " + error.toStdString());
    std::cout << rows << (rows == 1 ? " device" : " devices") << " written to " << terminalText(file) << "\n";
    return cliexit::ok;
}

int run(const std::vector<std::string> &args)
{
    std::vector<std::string> positional;
    std::optional<std::string> uriOption, csv;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--registry" || args[i] == "--csv") && i + 1 < args.size()) {
            auto &slot = args[i] == "--csv" ? csv : uriOption;
            if (slot)
                return usageError(args[i] + " is given twice");
            slot = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return usageError("unknown argument " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty())
        return usageError("give sync, show ID or export --csv FILE");
    const std::string &what = positional.front();
    const bool fits = (what == "sync" && positional.size() == 1 && !csv)
                      || (what == "show" && positional.size() == 2 && !csv)
                      || (what == "export" && positional.size() == 1 && csv);
    if (!fits)
        return usageError("give sync, show ID or export --csv FILE");

    SettingsPreferenceStore preferences;
    const QString uri = uriOption ? QString::fromStdString(*uriOption).trimmed() : AppSettings::load(&preferences).registryUrl;
    if (uri.isEmpty())
        return usageError("no shared registry: give --registry URI or set settings/registryUrl");
    PostgresRegistry registry;
    if (what == "sync")
        return sync(registry, uri);
    if (what == "show")
        return show(registry, uri, positional[1]);
    return exportCsv(registry, uri, *csv);
}

const bool registered = registerCliCommand({
    "registry",
    usageLine,
    "The line's shared registry on a PostgreSQL server, where every station records its devices.\n"
    "  sync              sends the devices waiting in registry-outbox.json (in the working\n"
    "                    directory) to the registry; what still cannot go stays there\n"
    "  show ID           prints the device's row as JSON: id, mac, hash, uploaded, station, and\n"
    "                    the exact texts of its device configuration and widget description\n"
    "  export            with --csv, writes every row to FILE, newest first\n"
    "  --csv FILE        the CSV file: the history's columns id,mac,hash,uploaded and station\n"
    "  --registry URI    the PostgreSQL connection URI (default: the setting settings/registryUrl),\n"
    "                    such as postgresql://station@db.example/line?sslmode=verify-full; it never\n"
    "                    holds the password, which comes from the credential store (key\n"
    "                    \"registryPassword\") or libpq's ~/.pgpass or ~/.pg_service.conf",
    "sync: devices still wait in registry-outbox.json (how many, and why, on stderr);\n"
    "show: no such device; export: FILE cannot be written; any: the registry cannot be reached,\n"
    "refuses the login or has tables of a newer version",
    run,
});

} // namespace cmd_registry
