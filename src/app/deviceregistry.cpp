#include "deviceregistry.h"

#include "atomicfile.h"
#include "save.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace {

// The unreadable registry is kept beside the new one instead of being overwritten.
bool moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFile::exists(target))
            continue;
        return QFile::rename(path, target);
    }
    return false;
}

bool failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

QString deviceRegistryPath()
{
    return QDir::current().filePath(
            QString::fromUtf8(deviceRegistryFileName.data(), static_cast<qsizetype>(deviceRegistryFileName.size())));
}

QString registryTimeNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

bool recordDevice(const QString &path, const QString &id, const QString &hash, const QString &key,
                  const QString &uploaded, QString *error)
{
    // Another upload (another process on the same line) may be between its read and its
    // rename; without the lock one of the two devices would be lost. A holder that died
    // leaves a stale lock, which QLockFile takes over.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        return failed(error, lock.error() == QLockFile::LockFailedError
                                 ? QStringLiteral("another program holds %1.lock").arg(path)
                                 : QStringLiteral("cannot create %1.lock").arg(path));

    // No size limit: a production line's registry grows past any small-file bound.
    QByteArray oldText;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return failed(error, QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
        oldText = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failed(error, QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
        file.close();
    }
    const RegistryUpdate update
        = updateDeviceRegistry(std::string_view(oldText.constData(), static_cast<std::size_t>(oldText.size())),
                               id.toStdString(), hash.toStdString(), key.toStdString(), uploaded.toStdString());
    oldText.clear();
    if (!update.text)
        return failed(error, QStringLiteral("it holds an entry that is not a JSON object"));
    if (update.oldTextUnreadable && !moveAside(path))
        return failed(error, QStringLiteral("the unreadable file cannot be moved aside"));
    QString writeError;
    if (!writeFileAtomically(path, QByteArray::fromRawData(update.text->data(), static_cast<qsizetype>(update.text->size())),
                             &writeError))
        return failed(error, writeError);
    return true;
}
