#include "stationlogfile.h"

#include "stablefile.h"
#include "stationlogline.h"

std::vector<PassRecord> readStationLogFile(const QString &path, QString *error)
{
    StableRead read = readStableFile(path);
    // A pass ending as the log was read: the next reading has it whole.
    if (read.outcome == StableRead::Changed)
        read = readStableFile(path);
    if (read.outcome == StableRead::Read)
        return readStationLog(std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())));
    if (read.outcome != StableRead::Missing)
        *error = read.outcome == StableRead::Changed ? QStringLiteral("it changed while it was read") : read.error;
    return {};
}
