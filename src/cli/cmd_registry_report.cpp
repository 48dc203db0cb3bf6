// registry report: the line's yield from the shared registry, or from this station's log.
#include "cmd_registry.h"

#include "command.h"
#include "commandline.h"
#include "deviceregistry.h"
#include "passreport.h"
#include "passreporttext.h"
#include "postgresregistry.h"
#include "stationlog.h"
#include "stationlogline.h"
#include "terminaltext.h"
#include "utctime.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <iostream>

namespace cmd_registry_report {

using cmd_registry::fail;
using cmd_registry::usageError;

// Printed through usageError when neither way of reading --since succeeds, so it has to name every
// form sinceUtc accepts.
const char *const sinceForms = "--since takes a UTC time such as 2026-12-10T06:00:00Z or a local time such as "
                               "\"2026-12-10 06:00\"";

// The UTC text of --since: a UTC time as the line writes them, or a local date and time.
std::optional<std::string> sinceUtc(const std::string &text)
{
    // The UTC form is tried first and rewritten by utcText, so both branches give a text in UTC.
    if (const auto seconds = utcSeconds(text))
        return utcText(*seconds);
    // fromString must match the whole text, so a date alone, or an impossible one such as
    // 2026-02-30 06:00, fits neither format. On a machine two hours ahead of UTC, "2026-12-10
    // 06:00" becomes 2026-12-10T04:00:00Z.
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
        const QDateTime local = QDateTime::fromString(QString::fromStdString(text), format);
        if (local.isValid())
            return local.toUTC().toString(Qt::ISODate).toStdString();
    }
    // None means the text was given but not understood; run turns that into a usage error and does
    // not report without a limit.
    return std::nullopt;
}

// The report with every outside text (station names, ports, stages, adapters) escaped for a
// terminal; JSON keeps its own escapes instead.
PassReport forTerminal(PassReport report)
{
    // The list holds pointers because a braced list of strings would hold copies, and the escaping
    // would be lost with them.
    for (std::string *text : {&report.since, &report.until, &report.station})
        *text = terminalText(*text);
    // Pointers again, so that the keys are changed in the report itself; the counts beside them
    // are left as they are.
    for (auto *figures : {&report.doneByHour, &report.failuresByStage, &report.failuresByPort, &report.failuresByAdapter})
        for (PassCount &figure : *figures)
            figure.key = terminalText(figure.key);
    return report;
}

// Shares its contract with fromStationLog: when no report comes back, `failure` holds the status
// run must return and the message is already out.
std::optional<PassReport> fromServer(const QString &uri, PostgresRegistry &registry, const std::string &since,
                                     const std::string &station, int *failure)
{
    QString error;
    std::optional<PassReport> report;
    // Opening and querying write to the same `error`, so one check below covers both; a registry
    // that did not open is not queried.
    if (cmd_registry::openRegistry(registry, uri, &error))
        report = registry.report(QString::fromStdString(since), QString::fromStdString(station), &error);
    if (!report)
        *failure = fail(error.toStdString());
    return report;
}

std::optional<PassReport> fromStationLog(const std::string &since, const std::string &station, int *failure)
{
    const auto log = cmd_registry::workingFile(stationlog::defaultPath(), failure);
    if (!log) {
        // A status of 0 here means the log does not exist, which is a matter of how the command
        // was called. Any other status came from a failed read and is passed on unchanged.
        if (*failure == 0)
            *failure = usageError("no shared registry, and no station-log.csv here: give --registry URI or set "
                                  "settings/registryUrl");
        return std::nullopt;
    }
    // The period ends at the present moment, taken here; `since` is empty when the option was not
    // given.
    return passReport(readStationLog(*log), since, registryTimeNow().toStdString(), station);
}

int run(const std::vector<std::string> &args)
{
    using namespace commandline;
    const auto parsed = parse(args, valued({"--registry", "--since", "--station"}) + switches({"--json", "--csv"}), true);
    if (parsed.fault)
        return usageError(faultText(*parsed.fault, Wording::registry));
    const Options &options = parsed.options;
    // Words are accepted because args still holds the subcommand's own name as words[0], so one
    // word is the normal count. For "report extra" the message quotes words[1], "extra".
    if (options.words.size() != 1)
        return usageError("report takes options only, not \"" + options.words[1] + "\"");
    if (options.flag("--json") && options.flag("--csv"))
        return usageError("give --json or --csv, not both");
    std::string since;
    if (const auto given = options.value("--since")) {
        const auto utc = sinceUtc(*given);
        if (!utc)
            return usageError(sinceForms);
        since = *utc;
    }
    const std::string station = options.value("--station").value_or("");

    PostgresRegistry registry;
    // Must come before the registry is opened, as this call also gives it the bounds from the
    // settings.
    const QString uri = cmd_registry::registryUri(options.value("--registry"), registry);
    int failure = 0;
    const auto report = uri.isEmpty() ? fromStationLog(since, station, &failure)
                                      : fromServer(uri, registry, since, station, &failure);
    if (!report)
        return failure;
    // The replace handler matters because dump throws on text that is not valid UTF-8 by default;
    // here the bad bytes are replaced and the report still prints, on one line.
    if (options.flag("--json"))
        std::cout << terminalJson(reportJson(*report).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
                  << std::endl;
    else if (options.flag("--csv"))
        std::cout << reportCsv(forTerminal(*report)) << std::flush;
    else
        std::cout << reportText(forTerminal(*report)) << std::flush;
    return cliexit::ok;
}

} // namespace cmd_registry_report
