#pragma once
#include <QString>
#include <QStringList>

// The throw-away PostgreSQL cluster the tests of the shared registry share (started by the
// ctest fixture with tests/support/pgcluster.sh).
namespace testregistry {
// A new, empty database of that name (dropped first when it exists) and its connection URI;
// `role` "tester" logs in with the password testerPassword. "" when there is no cluster.
QString freshDatabase(const QString &name, const QString &role = QString());
// Runs tests/support/pgcluster.sh with `args` and returns what it printed; "" when it failed
// (the reason goes to the test log).
QString clusterScript(const QStringList &args);
// freshDatabase, or the test program ends when there is no cluster.
QString requiredDatabase(const QString &name, const QString &role = QString());
// The folder of the cluster's socket; "" when there is none.
QString clusterFolder();
// The first value of one statement of the test itself on the database (as the address's
// user), for what the client does not offer; "error: …" when it fails.
QString scalar(const QString &uri, const char *statement);
// The address with another user in place of the one it names.
QString asRole(const QString &uri, const QString &role);
// A login role of the database's own name ("station_" and the database), made anew, with
// `grants` ("GRANT … TO %1") given one by one: one on a table that is missing fails alone.
QString stationRole(const QString &uri, const QStringList &grants);
// Gives `role` the `grants`, one by one.
void grantRole(const QString &uri, const QString &role, const QStringList &grants);
inline const QString testerPassword = QStringLiteral("tester-secret");
}
