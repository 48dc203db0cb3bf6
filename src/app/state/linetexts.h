#pragma once
#include <QString>
#include <QStringList>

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

// Start all met ports whose adapter is none that boards carry (a modem, a GPS receiver, a
// phone): `ports` names each with its adapter when known.
inline QString notOnBoardAdapters(const QStringList &ports, bool flash)
{
    return QStringLiteral("Not on a USB serial adapter that boards use: %1. Start them too? The line would %2 "
                          "as it does boards.")
        .arg(ports.join(QStringLiteral(", ")),
             flash ? QStringLiteral("flash them") : QStringLiteral("write to them"));
}

} // namespace linetext
