#pragma once
#include "passrecord.h"

#include <QString>

#include <vector>

// The passes of the station log at `path`, in file order: none while there is no log yet, or
// none and `error` when it cannot be read. Copied whole first, so that a pass appended
// meanwhile is either in it or not; a pipe in the file's place is refused.
std::vector<PassRecord> readStationLogFile(const QString &path, QString *error);
