#pragma once
#include "pgsession.h"

#include <QByteArray>
#include <QString>

// Reading libpq's results, shared by the registry's tables of devices and of passes.
namespace pgresults {

// The statement ran: a command or rows.
bool ok(const PgSession::Result &result);
// The text of one field, as UTF-8.
QString text(const pg_result *result, int row, int column);
// The server's five-character error code ("23505"); empty when there is none.
QByteArray sqlState(const PgSession::Result &result);
// A record the server turned away for what it holds (a value it cannot take, a constraint):
// sending it again cannot help, unlike a server that is busy or a login that lacks a right.
bool refusesTheRecord(const QByteArray &state);
// libpq sends a text up to its first NUL: the rest, and with it the difference between two
// ids, would be lost on the way. The words for `what` holding one.
QString nulRefusal(const QString &what);
// How long a record stamped `stampedUtc` (the station's UTC text) waited on the station, in
// whole seconds by the station's own clock: the server's clock less this is when it was
// made, whatever the station's clock says. 0 for a text that is no time.
qint64 secondsWaited(const QString &stampedUtc);

} // namespace pgresults
