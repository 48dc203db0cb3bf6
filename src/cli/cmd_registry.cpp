// registry: the line's shared registry on a PostgreSQL server, from the command line.
#include "cmd_registry.h"

#include "appsettings.h"
#include "atomicfile.h"
#include "command.h"
#include "commandline.h"
#include "credentialstore.h"
#include "keychaincredentialstore.h"
#include "outboxdelivery.h"
#include "outboxfile.h"
#include "postgresregistry.h"
#include "settingspreferencestore.h"
#include "sharedregistryclient.h"
#include "sharedrows.h"
#include "terminaltext.h"
#include "wholefile.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <iostream>

namespace cmd_registry {

// Two forms of --csv appear here: a bare switch for report and an option with a file for export.
const char *const usageLine =
        "registry sync|show ID|report [--since TIME] [--station NAME] [--json|--csv]|export --csv FILE [--registry URI]";
// What each subcommand takes, for a usage error.
const char *const subcommands = "give sync, show ID, report or export --csv FILE";

// Returns the failure status so that callers can return it directly; workingFile stores it for its
// own caller instead.
int fail(const std::string &message)
{
    std::cerr << "registry: " << terminalText(message) << "\n";
    return cliexit::failure;
}

// For a command line that cannot be carried out as given; trouble met while working goes through
// fail, which leaves out the usage line.
int usageError(const std::string &message)
{
    std::cerr << "registry: " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

// The registry's password from the credential store; "" when it holds none or does not
// answer, and then libpq looks in its password or service file.
QString storedPassword()
{
    // The store answers through a callback, and the local event loop turns that into a call that
    // returns the password. Whoever calls this function may be held up for as long as the wait
    // below allows.
    KeychainCredentialStore keychain;
    QString password;
    QEventLoop loop;
    bool answered = false;
    keychain.read(credentialkeys::registryPassword, [&](const CredentialStore::ReadResult &result) {
        // Both conditions are needed: the store may be unavailable, or available without an entry.
        // In either case the password stays empty, and the wait still ends.
        if (result.available && result.value)
            password = *result.value;
        answered = true;
        loop.quit();
    });
    // The callback may already have run inside read(). Its quit() then came before exec() and has
    // no effect on it, so entering the loop anyway would wait the full ten seconds for nothing.
    if (!answered) {
        // Bounds the wait to 10000 ms, after which the password is returned empty, just as if none
        // were stored.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return password;
}

// How long sync waits for another program that is sending the outbox's records.
constexpr int otherSenderWaitMs = 60000;

// Sends first, then reports every finding on stderr, and only then decides the exit status, so one
// run names all the reasons for a failure and not just the first.
int sync(PostgresRegistry &registry, const QString &uri)
{
    const QString outbox = sharedOutboxPath();
    OutboxBounds bounds;
    // Replaces only the wait for another sender, 60000 ms or one minute; the other bounds keep
    // their defaults.
    bounds.sendWaitMs = otherSenderWaitMs;
    const OutboxDelivery delivery = sendSharedOutbox(registry, uri, storedPassword(), outbox, bounds);
    const auto say = [](const QString &text) { std::cerr << "registry: " << terminalText(text.toStdString()) << "\n"; };
    for (const QString &text : delivery.unchanged)
        say(text);
    if (!delivery.movedAside.isEmpty())
        say(QStringLiteral("an unreadable outbox was moved to %1").arg(delivery.movedAside));
    if (delivery.refused > 0)
        say(sharedOutboxRefusedNotice(delivery.refused, OutboxFile::refusedPath(outbox), delivery.refusal));
    // Records that no sync will send make it fail for as long as they are there.
    const QStringList aside = OutboxFile::setAsideFiles(outbox);
    // The files are listed after the sending, so one that this very run put aside can be among
    // them.
    for (const QString &file : aside)
        say(QStringLiteral("%1 holds devices that are not sent: deal with them, then remove it").arg(file));
    if (delivery.waiting > 0)
        say(sharedOutboxWaitingNotice(delivery.waiting));
    if (!delivery.error.isEmpty())
        say(delivery.error);
    // A run that sent its records can still fail. With 7 sent, none waiting and no error, but one
    // file set aside, it says "sent 7" on stderr and returns failure, and it does so again on each
    // run until that file is gone.
    if (delivery.waiting > 0 || !delivery.error.isEmpty() || !aside.isEmpty()) {
        // On failure the count goes to stderr, which keeps stdout for the line that reports
        // complete success.
        if (delivery.sent > 0)
            say(QStringLiteral("sent %1").arg(delivery.sent));
        return cliexit::failure;
    }
    std::cout << "sent " << delivery.sent << ", nothing waits\n";
    return cliexit::ok;
}

// Fetches the password anew on each call, so opening can first wait for the credential store. On
// false, the reason is whatever registry.open put into error.
bool openRegistry(PostgresRegistry &registry, const QString &uri, QString *error)
{
    return registry.open(uri, storedPassword(), error);
}

// Does more than choose the URI: it also applies the saved settings to the registry, even when
// --registry is given, and so has to be called before the registry is opened. A blank --registry
// still overrides the saved URI and yields an empty one, which sync and export then refuse.
QString registryUri(const std::optional<std::string> &option, PostgresRegistry &registry)
{
    SettingsPreferenceStore preferences;
    const AppSettings settings = AppSettings::load(&preferences);
    applySharedRegistrySettings(registry, settings);
    return option ? QString::fromStdString(*option).trimmed() : settings.registryUrl;
}

// Has three outcomes. A file that was read gives its text; a file that does not exist gives
// nothing, with *failure at 0; one that exists but cannot be read gives nothing, with *failure set
// to the exit status and the reason already printed. Callers must look at *failure to tell the
// last two apart.
std::optional<std::string> workingFile(const QString &path, int *failure)
{
    *failure = 0;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    std::string why;
    auto text = readWholeFile(path.toStdString(), &why);
    if (!text)
        *failure = fail(why);
    return text;
}

// The subcommand: the first word that is no option's value. report takes --csv as a switch,
// export as an option with a file, so the word decides which options there are.
std::string subcommandOf(const std::vector<std::string> &args)
{
    // For --station A report, the loop meets --station, skips A and returns report. When such an
    // option is the last word, the extra step goes past the end and the loop simply stops. An
    // option that takes a value and may stand before report has to be added to this test, or its
    // value is taken for the subcommand.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--registry" || args[i] == "--since" || args[i] == "--station")
            ++i;
        else if (args[i].rfind("--", 0) != 0)
            return args[i];
    }
    // An empty result is not report, so run goes on to its own parsing, which answers a missing
    // subcommand with a usage error.
    return {};
}

// The registry is opened before the file is touched, so a refused login or an unreachable server
// leaves an existing FILE alone.
int exportCsv(PostgresRegistry &registry, const QString &uri, const std::string &file)
{
    QString error;
    if (!openRegistry(registry, uri, &error))
        return fail(error.toStdString());
    qint64 rows = 0;
    // Written as the rows arrive, in pieces of about a megabyte.
    const bool written = writeFileAtomicallyStreamed(
            QString::fromStdString(file), [&](const PieceWriter &write, QString *reason) {
                // The header starts the first piece, so a registry without rows still gives a file
                // with its column names, written by the last call below.
                std::string piece = sharedCsvHeader();
                // Remembers a failed write beyond the row callback, which returns it to forEachRow
                // after every row.
                bool ok = true;
                const bool all = registry.forEachRow(
                        QString(),
                        [&](const SharedRegistry::Row &row) {
                            piece += sharedCsvLine({row.id.toStdString(), row.hash.toStdString(), row.mac.toStdString(),
                                                    row.uploaded.toStdString()},
                                                   row.station.toStdString());
                            ++rows;
                            // The limit is 1048576 bytes and is tested after a line has been
                            // added, so a piece can exceed it by part of a line. Clearing the
                            // piece keeps the text held here small however many rows there are.
                            if (piece.size() >= (1 << 20)) {
                                ok = write(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
                                piece.clear();
                            }
                            return ok;
                        },
                        reason);
                // The remainder is written only when all rows came and every earlier piece was
                // accepted; otherwise false is returned, so that an incomplete list is not
                // reported as written. The remainder is empty when the last row has just filled a
                // piece.
                return all && ok && write(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            },
            &error);
    if (!written)
        return fail(file + ": " + error.toStdString());
    // The singular is used for exactly one row, so an empty registry reads "0 devices".
    std::cout << rows << (rows == 1 ? " device" : " devices") << " written to " << terminalText(file) << "\n";
    return cliexit::ok;
}

// Settles which subcommand is meant and whether its words fit before the settings are loaded, so a
// mistyped command opens no connection and reads no password.
int run(const std::vector<std::string> &args)
{
    // Must come before the parse below, where --csv takes a value: report --csv --json would
    // otherwise not have its two switches read as such. The report gets all arguments, its own
    // name included.
    if (subcommandOf(args) == "report")
        return cmd_registry_report::run(args);
    const auto parsed = commandline::parse(args, commandline::valued({"--registry", "--csv"}), true);
    if (parsed.fault)
        return usageError(commandline::faultText(*parsed.fault, commandline::Wording::registry));
    const std::vector<std::string> &positional = parsed.options.words;
    const std::optional<std::string> csv = parsed.options.value("--csv");
    if (positional.empty())
        return usageError(subcommands);
    const std::string &what = positional.front();
    // Each subcommand is tied to its exact number of words, the subcommand counted, and only
    // export goes with --csv. So show without an ID, sync with --csv and an unknown word all fail
    // the same test.
    const bool fits = (what == "sync" && positional.size() == 1 && !csv)
                      || (what == "show" && positional.size() == 2 && !csv)
                      || (what == "export" && positional.size() == 1 && csv);
    if (!fits)
        return usageError(subcommands);

    // One registry object serves whichever subcommand runs and is lent to it by reference.
    // registryUri has to see it first, to apply the settings.
    PostgresRegistry registry;
    const QString uri = registryUri(parsed.options.value("--registry"), registry);
    // A station without a server keeps its devices and passes in the working folder.
    if (what == "show")
        return cmd_registry_show::run(positional[1], uri, registry);
    // Only sync and export get this far, and neither can work without a server. It counts as a
    // usage error because the missing URI can be given on the command line.
    if (uri.isEmpty())
        return usageError("no shared registry: give --registry URI or set settings/registryUrl");
    if (what == "sync")
        return sync(registry, uri);
    // Only export is left here, and the test of the words above let it through only with --csv, so
    // csv holds a value.
    return exportCsv(registry, uri, *csv);
}

// The help names the outbox files, the wait of up to a minute and the exit reasons, which are
// decided in sync and the calls it makes; a change there needs the text changed too.
const bool registered = registerCliCommand({
    "registry",
    usageLine,
    "The line's shared registry on a PostgreSQL server, where every station records its devices.\n"
    "  sync              sends the devices waiting in registry-outbox.json (in the working\n"
    "                    directory) to the registry; what still cannot go stays there; a\n"
    "                    device the registry refuses (a constraint it holds) is set aside in\n"
    "                    registry-outbox.refused.json, in the same format, and the rest go;\n"
    "                    an outbox that cannot be read is moved to\n"
    "                    registry-outbox.json.unreadable-TIME; one sync runs at a time (another\n"
    "                    waits up to a minute) and says how many it sent\n"
    "  show ID           prints the device's row as JSON: id, mac, hash, uploaded, station, and\n"
    "                    the exact texts of its device configuration and widget description,\n"
    "                    then \"passes\": every pass of the board, newest first (recordedAt,\n"
    "                    station, operator, port, adapter, deviceId, mac, recipe, result, stage,\n"
    "                    reason, durations); with no shared registry set, its entry in data.json\n"
    "                    (id, mac, hash, uploaded) and its passes in station-log.csv, both in\n"
    "                    the working directory\n"
    "  report            prints the line's yield: first-pass yield, boards per hour (in the last\n"
    "                    hour, and over the shift from --since until now), the passes done,\n"
    "                    failed and stopped, the boards done in each of the last 24 hours (UTC),\n"
    "                    and the failures by stage, by port and by adapter; of the shared\n"
    "                    registry's passes, or with none set of station-log.csv in the working\n"
    "                    directory. A board's first pass on record is its first pass, whenever\n"
    "                    the window starts\n"
    "  --since TIME      report: the passes from TIME on (default: every pass on record), in UTC\n"
    "                    as 2026-12-10T06:00:00Z or in local time as \"2026-12-10 06:00\"\n"
    "  --station NAME    report: one station's passes (default: every station's)\n"
    "  --json            report: the figures as one line of JSON\n"
    "  --csv             report: the figures as CSV, a line per figure (figure,key,count)\n"
    "  export            with --csv FILE, writes every row to FILE, newest first\n"
    "  --csv FILE        export: the CSV file: the history's columns id,mac,hash,uploaded and\n"
    "                    station\n"
    "  --registry URI    the PostgreSQL connection URI (default: the setting settings/registryUrl),\n"
    "                    such as postgresql://station@db.example/line?sslmode=verify-full; it never\n"
    "                    holds the password, which comes from the credential store (key\n"
    "                    \"registryPassword\") or libpq's ~/.pgpass or ~/.pg_service.conf",
    "sync: devices still wait in registry-outbox.json (how many, and why, on stderr), or\n"
    "devices are set aside beside it (refused, or an unreadable outbox moved aside: each\n"
    "file is named, and sync fails until it is dealt with);\n"
    "show: no such device (in the registry, or in data.json and station-log.csv), or one of\n"
    "those files cannot be read; report: station-log.csv cannot be read; export: FILE cannot\n"
    "be written; any: the registry cannot be reached, refuses the login or has tables of a\n"
    "newer version",
    run,
});

} // namespace cmd_registry
