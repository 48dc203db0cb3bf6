#pragma once
#include "serialport.h"

#include <QString>

// Who else has a serial port, told by the system itself rather than guessed from Qt's
// errors: Qt calls a port another program holds exclusively a permission error.
namespace portholders {

// True when a process other than this one has the device open (on Linux: one of its open
// descriptors is this character device). Only processes whose descriptors we may read
// are seen (our own user's, or all of them as root); false elsewhere or when it cannot be
// told. Nothing is opened, so the port's lines and buffers are left as they are.
bool heldByAnotherProcess(const QString &path);

// What a failed open(2) of a port means for the user.
PortOpenError openErrorOf(int systemError);

// Why a port that Qt refused as not permitted is refused: the system's own answer to an
// open of the device, or `busy` when the system lets us have it (Qt met another program's
// lock file). Only asked after Qt's open failed, when no line of ours is up on the port.
PortOpenError whyRefused(const QString &path);

} // namespace portholders
