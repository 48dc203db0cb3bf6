#pragma once
#include <QString>

// What the user is told when a serial port cannot be used.
namespace porttext {

// Debian gives serial adapters to the dialout group; a user outside it cannot open them.
inline const QString dialoutHint =
    QStringLiteral("on Debian, add yourself to the dialout group (sudo adduser $USER dialout) and log in again");

inline QString permissionDenied(const QString &port)
{
    return QStringLiteral("No permission to open %1: %2").arg(port, dialoutHint);
}

} // namespace porttext
