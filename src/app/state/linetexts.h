#pragma once
#include <QString>
#include <QStringList>

// What the production line says: on the main screen while it works with the item list, on
// its tiles, and why Start all cannot start.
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

// Start all met ports whose adapter is none that boards carry (a modem, a GPS receiver, a
// phone): `ports` names each with its adapter when known.
inline QString notOnBoardAdapters(const QStringList &ports, bool flash)
{
    return QStringLiteral("Not on a USB serial adapter that boards use: %1. Start them too? The line would %2 "
                          "as it does boards.")
        .arg(ports.join(QStringLiteral(", ")),
             flash ? QStringLiteral("flash them") : QStringLiteral("write to them"));
}

// What a board holds after a pass that did not complete: what it still needs.
inline const QString leftUnconfigured = QStringLiteral("not configured");
inline const QString leftHalfFlashed = QStringLiteral("firmware not fully written, not configured");
inline const QString leftFlashed = QStringLiteral("flashed, not configured");
inline const QString leftUnregistered = QStringLiteral("configured, not registered");

// A tile whose board left while its pass ran: `stage` is where it was, `left` what it holds.
inline const QString removedHeadline = QStringLiteral("Board removed");
inline QString boardRemoved(const QString &stage, const QString &left)
{
    return QStringLiteral("%1 while %2: %3").arg(removedHeadline, stage, left);
}
// A tile whose pass Stop ended: `what` says what the board holds.
inline const QString stoppedHeadline = QStringLiteral("Stopped");
inline QString stopped(const QString &what)
{
    return QStringLiteral("%1: %2").arg(stoppedHeadline, what);
}

// What a pass's line in the station log (and its record) adds to why it ended.
// A board done before and run again on purpose: its line is no second board.
inline const QString rerun = QStringLiteral("re-run");
// The same device id on another port of the batch, whose board is still there.
inline QString metBefore(const QString &port)
{
    return QStringLiteral("device id met before in this batch, on %1").arg(port);
}
inline QString notRecorded(const QString &why)
{
    return QStringLiteral("not recorded in data.json: %1").arg(why);
}
// The board's id is held for a board of another MAC: this pass fails before anything is sent.
inline QString conflict(const QString &id, const QString &heldMac)
{
    return QStringLiteral("conflict: device id %1 is held by the board with MAC %2").arg(id, heldMac);
}
// What the line knew of the board could not be looked up: the pass went on without it.
inline QString earlierUnknown(const QString &why)
{
    return QStringLiteral("earlier passes unknown: %1").arg(why);
}
inline QString earlierNoAnswer(int seconds)
{
    return QStringLiteral("no answer within %1 s").arg(seconds);
}

// Why Start all cannot start: every board would end in the same failure.
inline const QString noItems =
    QStringLiteral("No items to upload: add the boards' items on the main screen first");
inline QString listRefused(const QString &check)
{
    return QStringLiteral("The item list cannot be uploaded (%1): correct it on the main screen first").arg(check);
}
inline const QString noCredentials =
    QStringLiteral("Online without server credentials: load a keys file on the main screen, or switch the line "
                   "to Offline");
// `missing` is the flasher's own message (where it is looked for).
inline QString noFlasher(const QString &missing)
{
    return QStringLiteral("%1 Or untick \"Flash firmware\".").arg(missing);
}

} // namespace linetext
