#include "testregistrycluster.h"

#include <QFile>
#include <QProcess>

namespace testregistry {

QString clusterFolder()
{
    QFile state(qEnvironmentVariable("DAZ_TEST_PGCLUSTER"));
    if (!state.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(state.readAll()).trimmed();
}

QString freshDatabase(const QString &name, const QString &role)
{
    if (clusterFolder().isEmpty())
        return QString();
    QProcess script;
    QStringList args{qEnvironmentVariable("DAZ_PGCLUSTER"), QStringLiteral("createdb"),
                     qEnvironmentVariable("DAZ_TEST_PGCLUSTER"), name};
    if (!role.isEmpty())
        args << role;
    script.start(QStringLiteral("bash"), args);
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        qWarning("pgcluster.sh createdb: %s", script.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace testregistry
