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

    // No size limit: a production line's registry grows past any small-file bound. The file
    // is mapped, not copied: a new device then costs one checking pass over its bytes and one
    // write of them.
    QFile file(path);
    QByteArray readText;
    std::string_view oldText;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return failed(error, QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
        const qint64 size = file.size();
#ifdef Q_OS_WIN
        // Windows does not replace a file that is still mapped.
        const uchar *mapped = nullptr;
#else
        const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
#endif
        if (mapped) {
            oldText = std::string_view(reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(size));
        } else {
            readText = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return failed(error, QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
            file.close();
            oldText = std::string_view(readText.constData(), static_cast<std::size_t>(readText.size()));
        }
    }
    const std::string idText = id.toStdString(), hashText = hash.toStdString(), keyText = key.toStdString(),
                      uploadedText = uploaded.toStdString();
    QString writeError;
    if (const auto edits = registryEdits(oldText, idText, hashText, keyText, uploadedText)) {
        // The unchanged stretches go straight from the old file into the new one.
        QList<QByteArrayView> pieces;
        std::size_t at = 0;
        for (const RegistryEdit &edit : *edits) {
            pieces << QByteArrayView(oldText.data() + at, static_cast<qsizetype>(edit.begin - at))
                   << QByteArrayView(edit.text.data(), static_cast<qsizetype>(edit.text.size()));
            at = edit.end;
        }
        pieces << QByteArrayView(oldText.data() + at, static_cast<qsizetype>(oldText.size() - at));
        if (!writeFileAtomically(path, pieces, &writeError))
            return failed(error, writeError);
        return true;
    }
    const RegistryUpdate update = rewrittenDeviceRegistry(oldText, idText, hashText, keyText, uploadedText);
    if (!update.text)
        return failed(error, QStringLiteral("it holds an entry that is not a JSON object"));
    if (update.oldTextUnreadable) {
        file.close(); // and with it the mapping, before the file is moved
        if (!moveAside(path))
            return failed(error, QStringLiteral("the unreadable file cannot be moved aside"));
    }
    if (!writeFileAtomically(path, QByteArray::fromRawData(update.text->data(), static_cast<qsizetype>(update.text->size())),
                             &writeError))
        return failed(error, writeError);
    return true;
}
