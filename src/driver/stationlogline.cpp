#include "stationlogline.h"

#include "save.h"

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

// PLACEHOLDER: replace with the real reader.
std::vector<PassRecord> readStationLog(std::string_view)
{
    return {};
}
