/*
 * Reads libpq results into Qt values and verdicts. A null result, which PgSession returns once it
 * has given the connection up, counts as failed and has no error code; text() alone needs a real
 * one.
 */
#include "pgresults.h"

#include <libpq-fe.h>

#include <QDateTime>

#include <algorithm>

namespace pgresults {

bool ok(const PgSession::Result &result)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

QString text(const pg_result *result, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

QByteArray sqlState(const PgSession::Result &result)
{
    const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

bool refusesTheRecord(const QByteArray &state)
{
    // The first two characters are the SQLSTATE class: 22 bad data, 23 a broken constraint, 54 a
    // program limit exceeded.
    return state.startsWith("22") || state.startsWith("23") || state.startsWith("54");
}

QString nulRefusal(const QString &what)
{
    return QStringLiteral("%1 holds a NUL character (U+0000), which the registry server cannot take: nothing was sent")
            .arg(what);
}

qint64 secondsWaited(const QString &stampedUtc)
{
    const QDateTime stamped = QDateTime::fromString(stampedUtc, Qt::ISODate);
    // A stamp 5 s ahead of the clock gives max(0, -5) = 0, not a negative wait.
    return stamped.isValid() ? std::max<qint64>(0, QDateTime::currentSecsSinceEpoch() - stamped.toSecsSinceEpoch()) : 0;
}

} // namespace pgresults
