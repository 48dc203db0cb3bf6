#pragma once
#include <QString>

struct PassRecord;

// The station log: station-log.csv, one line per ended pass, so a shift's failures can be
// reworked. Each line goes out in one append write of its own, so lines of passes ending at
// the same time (in this or another program) never interleave, and a crash loses at most the
// pass that was running. The header line is written with the first line of a new file.
namespace stationlog {

inline const QString fileName = QStringLiteral("station-log.csv");
// station-log.csv in the working directory.
QString defaultPath();
// Appends the line of `pass` (all twelve columns); false and `error` when the file cannot be
// written.
bool append(const QString &path, const PassRecord &pass, QString *error = nullptr);

} // namespace stationlog
