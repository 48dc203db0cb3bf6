#pragma once
#include <QString>

// What the main screen says while the production line works with its item list.
namespace linetext {

// A batch configures every board with the list as it was when the batch began.
inline const QString listLocked =
    QStringLiteral("The item list cannot change while the production line runs: stop it first");
// What keeps the main screen from connecting a port that appeared on its own.
inline const QString lineRuns = QStringLiteral("the production line runs");

// The station log could not take a pass's line; the passes go on.
inline QString logNotWritten(const QString &error)
{
    return QStringLiteral("Station log not written: %1").arg(error);
}

} // namespace linetext
