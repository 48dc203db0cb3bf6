/*
 * Turns a settled copy of the station log into pass records.
 */
#include "stationlogfile.h"

#include "stablefile.h"
#include "stationlogline.h"

std::vector<PassRecord> readStationLogFile(const QString &path, QString *error)
{
    const StableRead read = readSettledFile(path, 2);
    if (read.outcome == StableRead::Read)
        return readStationLog(std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())));
    // A missing log leaves error untouched; after other failures it is written, so it must not be
    // null.
    if (read.outcome != StableRead::Missing)
        *error = read.outcome == StableRead::Changed ? QStringLiteral("it changed while it was read") : read.error;
    return {};
}
