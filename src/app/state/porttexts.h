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

// A port another program holds (the system answers EBUSY, or its lock file is taken) is
// never a question of permission: joining a group would not help.
inline const QString inUseByAnotherProgram = QStringLiteral("in use by another program");

inline QString portInUse(const QString &port)
{
    return QStringLiteral("Cannot open %1: %2; close that program and connect again").arg(port, inUseByAnotherProgram);
}

// A port that appeared while "Connect new devices automatically" is on.
inline QString newDeviceConnecting(const QString &port)
{
    return QStringLiteral("New device on %1: connecting").arg(port);
}

// Only one device is connected at a time; the others wait for the user's choice.
inline QString newDeviceNotConnected(const QString &port)
{
    return QStringLiteral("New device on %1: not connected, one device at a time; choose it to connect").arg(port);
}

// The link is not taken away from a run; `busyWith` says which one.
inline QString newDeviceLeftAlone(const QString &port, const QString &busyWith)
{
    return QStringLiteral("New device on %1: not connected while %2; choose it to connect").arg(port, busyWith);
}

// Another program has the new port open: it is not touched at all.
inline QString newDeviceInUse(const QString &port)
{
    return QStringLiteral("New device on %1: not connected, %2").arg(port, inUseByAnotherProgram);
}

// The new port's adapter is none that the boards carry (a phone, a modem, a GPS receiver).
inline QString newDeviceNotABoard(const QString &port)
{
    return QStringLiteral("New device on %1: not connected, not a USB serial adapter that boards use; choose it to connect").arg(port);
}

// What keeps the link: the port the user has open.
inline QString portIsConnected(const QString &port)
{
    return QStringLiteral("%1 is connected").arg(port);
}

inline const QString uploadRuns = QStringLiteral("an upload runs");
inline const QString firmwareIsWritten = QStringLiteral("the firmware is written");

inline const QString autoConnectNotRemembered =
    QStringLiteral("Cannot remember \"Connect new devices automatically\": the settings file cannot be written");

// The program gave its port to the firmware flasher and holds no link to the device.
inline const QString releasedForFlasher = QStringLiteral("Port released for the flasher");
// Why Refresh or Upload cannot take the port back yet.
inline const QString flasherHasPort =
    QStringLiteral("The firmware flasher is using the port: wait until it has finished");
inline const QString deviceRestarting =
    QStringLiteral("The device is restarting after the flasher: it is connected again in a moment");

// Upload with the port released: the device has to answer on the new link first.
inline QString connectingAgainForUpload(const QString &port)
{
    return QStringLiteral("Connecting to %1 again after the flasher: press Upload once the device has answered")
        .arg(port);
}

} // namespace porttext
