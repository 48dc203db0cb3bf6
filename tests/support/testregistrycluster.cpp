/*
 * Gives tests databases and roles on a shared PostgreSQL cluster. Databases come from a shell
 * script, which prints the connection address; roles and single statements go through libpq, with
 * a connection opened and closed for each call. The cluster counts as present when its state file
 * names a folder.
 */
#include "testregistrycluster.h"

#include <QFile>
#include <QProcess>

#include <libpq-fe.h>

namespace testregistry {

QString clusterFolder()
{
    QFile state(qEnvironmentVariable("DAZ_TEST_PGCLUSTER"));
    if (!state.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(state.readAll()).trimmed();
}

QString clusterScript(const QStringList &args)
{
    QProcess script;
    script.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("DAZ_PGCLUSTER")} + args);
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("pgcluster.sh %s: %s", qPrintable(args.value(0)), script.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

QString freshDatabase(const QString &name, const QString &role)
{
    if (clusterFolder().isEmpty())
        return QString();
    QStringList args{QStringLiteral("createdb"), qEnvironmentVariable("DAZ_TEST_PGCLUSTER"), name};
    if (!role.isEmpty())
        args << role;
    // The script's output is the address itself, so a failed script and a missing cluster look
    // alike to the caller: an empty string.
    return clusterScript(args);
}

QString requiredDatabase(const QString &name, const QString &role)
{
    const QString uri = freshDatabase(name, role);
    if (uri.isEmpty())
        qFatal("no test cluster: run through ctest, whose fixture starts one");
    return uri;
}

QString scalar(const QString &uri, const char *statement)
{
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    PGresult *result = PQexec(conn, statement);
    const ExecStatusType status = PQresultStatus(result);
    // No rows, a NULL and a command without a result all give an empty string; only the "error: "
    // prefix marks a failure. A failed connection ends there too, as libpq reports a null result
    // as a fatal error. The text is copied before the result and the connection that own it are
    // freed.
    const QString value = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                          : status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK
                                  ? QString()
                                  : QStringLiteral("error: ") + QString::fromUtf8(PQerrorMessage(conn));
    PQclear(result);
    PQfinish(conn);
    return value;
}

QString asRole(const QString &uri, const QString &role)
{
    // Everything from the first "&user=" on is replaced: "…?host=/tmp&user=a" with role b becomes
    // "…?host=/tmp&user=b". Parameters after the user are dropped.
    return uri.section(QStringLiteral("&user="), 0, 0) + QStringLiteral("&user=") + role;
}

void grantRole(const QString &uri, const QString &role, const QStringList &grants)
{
    for (const QString &grant : grants)
        scalar(uri, grant.arg(role).toUtf8().constData());
}

QString stationRole(const QString &uri, const QStringList &grants)
{
    const QString role = QStringLiteral("station_") + uri.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
    scalar(uri, QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN").arg(role).toUtf8().constData());
    grantRole(uri, role, grants);
    return role;
}

} // namespace testregistry
