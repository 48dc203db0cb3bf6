#include "stationlogline.h"

#include "jsonparse.h"
#include "save.h"
#include "utctime.h"

#include <optional>

std::string stationLogHeader()
{
    return "time,port,deviceid,macaddress,stage,result,reason,station,operator,adapter,recipe,durations\r\n";
}

std::string stationLogLine(const StationLogEntry &entry)
{
    std::string line;
    const char *separator = "";
    for (const std::string *field : {&entry.time, &entry.port, &entry.deviceid, &entry.macaddress, &entry.stage,
                                     &entry.result, &entry.reason, &entry.station, &entry.operatorName,
                                     &entry.adapter, &entry.recipe, &entry.durations}) {
        line += separator;
        appendCsvField(line, *field);
        separator = ",";
    }
    return line + "\r\n";
}

namespace {

// Where a line of fields ends: its line break (LF or CR LF) outside quotes, or the end of the
// text. Quoted fields may hold commas, quotes (doubled) and line breaks.
struct CsvLine {
    std::vector<std::string> fields;
    bool readable = true; // false: a quote that never closes, or text after a closing quote
};

// Reads the line that starts at `at` and moves `at` past its end.
CsvLine readCsvLine(std::string_view text, std::size_t &at)
{
    CsvLine line;
    std::string field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field's closing quote has been met
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (at < text.size() && text[at] == '"') {
                field += text[at++];
            } else {
                quoted = false;
                wasQuoted = true;
            }
            continue;
        }
        const bool lineEnd = c == '\n' || (c == '\r' && (at == text.size() || text[at] == '\n'));
        if (c == ',' || lineEnd) {
            line.fields.emplace_back(csvFieldAsWritten(field));
            field.clear();
            wasQuoted = false;
            if (lineEnd) {
                if (c == '\r' && at < text.size())
                    ++at;
                return line;
            }
        } else if (wasQuoted) {
            line.readable = false;
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    line.readable = line.readable && !quoted;
    line.fields.emplace_back(csvFieldAsWritten(field));
    return line;
}

constexpr std::size_t olderFieldCount = 7;
constexpr std::size_t fieldCount = 12;

// The pass of a line's fields; none for the header, a line of another length, and a line
// whose time or result no pass has.
std::optional<PassRecord> passOfFields(std::vector<std::string> &fields)
{
    // Lines of later programs may carry more columns at the end; what is known of them is read.
    if (fields.size() != olderFieldCount && fields.size() < fieldCount)
        return std::nullopt;
    PassRecord pass;
    pass.recordedAt = std::move(fields[0]);
    pass.port = std::move(fields[1]);
    pass.deviceId = std::move(fields[2]);
    pass.mac = std::move(fields[3]);
    pass.stage = std::move(fields[4]);
    pass.result = std::move(fields[5]);
    pass.reason = std::move(fields[6]);
    // The header's "time" is no time, so it goes here too.
    if (!utcSeconds(pass.recordedAt) || (pass.result != "done" && pass.result != "failed" && pass.result != "stopped"))
        return std::nullopt;
    if (fields.size() >= fieldCount) {
        pass.station = std::move(fields[7]);
        pass.operatorName = std::move(fields[8]);
        pass.adapter = std::move(fields[9]);
        pass.recipe = std::move(fields[10]);
        const ParsedJson durations = parseJsonText(fields[11]);
        if (durations.value.is_object())
            pass.durations = durations.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return pass;
}

} // namespace

std::vector<PassRecord> readStationLog(std::string_view text)
{
    std::vector<PassRecord> passes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        CsvLine line = readCsvLine(text, at);
        if (!line.readable) {
            // A broken quote must not take the lines after it along: go on after its own line.
            const std::size_t lineEnd = text.find('\n', start);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            continue;
        }
        if (auto pass = passOfFields(line.fields))
            passes.push_back(std::move(*pass));
    }
    return passes;
}
