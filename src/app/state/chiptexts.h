#pragma once
#include <QString>

// What the user is told when the connected chip is another than before.
namespace chiptext {

// The list was made on `before`: some of its pins may be missing on `now`.
inline QString pinsTheChipLacks(qsizetype items, const QString &before, const QString &now)
{
    return items == 1
            ? QStringLiteral("Chip changed from %1 to %2: 1 item uses pins the %2 does not have").arg(before, now)
            : QStringLiteral("Chip changed from %1 to %2: %3 items use pins the %2 does not have")
                      .arg(before, now, QString::number(items));
}

} // namespace chiptext
