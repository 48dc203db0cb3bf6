#include "deviceregistry.h"

#include "atomicfile.h"
#include "save.h"
#include "stablefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

// The unreadable registry is kept beside the new one instead of being overwritten; its new
// name, "" when it cannot be moved.
QString moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFile::exists(target))
            continue;
        return QFile::rename(path, target) ? target : QString();
    }
    return QString();
}

RegistryRecord outcome(RegistryRecord::Outcome outcome, const QString &error = QString())
{
    RegistryRecord record;
    record.outcome = outcome;
    record.error = error;
    return record;
}

QString registryFileName()
{
    return QString::fromUtf8(deviceRegistryFileName.data(), static_cast<qsizetype>(deviceRegistryFileName.size()));
}

std::string_view textOf(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

QString deviceRegistryPath()
{
    return QDir::current().filePath(registryFileName());
}

QString registryTimeNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString registryMovedAsideNotice(const QString &movedAside)
{
    return QStringLiteral("%1 could not be read as a device list: it was kept as %2 and a new list begun")
        .arg(registryFileName(),
             // Beside the program's data.json the name says where; a linked one is elsewhere.
             QFileInfo(movedAside).absolutePath() == QDir::current().absolutePath()
                 ? QFileInfo(movedAside).fileName()
                 : QDir::toNativeSeparators(movedAside));
}

RegistryRecord tryRecordDevice(const QString &path, const QString &id, const QString &hash, const QString &key,
                               const QString &uploaded)
{
    // A text cut at a NUL on its way to the shared registry would name another board: such a
    // device is recorded nowhere, and the user is told why.
    const std::pair<const char *, const QString *> texts[] = {
            {"id", &id}, {"hash", &hash}, {"key", &key}, {"upload time", &uploaded}};
    for (const auto &[name, text] : texts)
        if (text->contains(QChar(0)))
            return outcome(RegistryRecord::Failed,
                           QStringLiteral("the device's %1 holds a NUL character (U+0000): not recorded")
                                   .arg(QLatin1String(name)));

    // Two stations whose data.json links to one shared file must meet at one lock: the lock
    // goes beside the file that is written.
    const QString target = linkTargetPath(path);
    if (target.isEmpty())
        return outcome(RegistryRecord::Failed, QStringLiteral("its symbolic links go round in a loop"));

    // Another upload (another process on the same line) may be between its read and its
    // rename; without the lock one of the two devices would be lost. A holder that died
    // leaves a stale lock, which QLockFile takes over. The caller waits for a held lock
    // between attempts, never inside one.
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.tryLock(0))
        return lock.error() == QLockFile::LockFailedError
                   ? outcome(RegistryRecord::Busy, QStringLiteral("another program holds %1.lock").arg(target))
                   : outcome(RegistryRecord::Failed, QStringLiteral("cannot create %1.lock").arg(target));

    // No size limit: a production line's registry grows past any small-file bound. The file
    // is copied whole, so what is spliced is what was checked, whatever another program does
    // to the file meanwhile.
    StableRead read = readStableFile(target);
    if (read.outcome == StableRead::Changed)
        return outcome(RegistryRecord::Busy, QStringLiteral("another program was changing the file"));
    if (read.outcome == StableRead::NotRegular || read.outcome == StableRead::Failed)
        return outcome(RegistryRecord::Failed, read.error);
    const std::string_view oldText = textOf(read.bytes);

    const std::string idText = id.toStdString(), hashText = hash.toStdString(), keyText = key.toStdString(),
                      uploadedText = uploaded.toStdString();
    QString writeError;
    if (const auto edits = registryEdits(oldText, idText, hashText, keyText, uploadedText)) {
        // The unchanged stretches go straight from the copy into the new file.
        QList<QByteArrayView> pieces;
        std::size_t at = 0;
        for (const RegistryEdit &edit : *edits) {
            pieces << QByteArrayView(oldText.data() + at, static_cast<qsizetype>(edit.begin - at))
                   << QByteArrayView(edit.text.data(), static_cast<qsizetype>(edit.text.size()));
            at = edit.end;
        }
        pieces << QByteArrayView(oldText.data() + at, static_cast<qsizetype>(oldText.size() - at));
        if (!writeFileAtomically(target, pieces, &writeError))
            return outcome(RegistryRecord::Failed, writeError);
        return outcome(RegistryRecord::Recorded);
    }
    const RegistryUpdate update = rewrittenDeviceRegistry(oldText, idText, hashText, keyText, uploadedText);
    if (!update.text)
        return outcome(RegistryRecord::Failed, QStringLiteral("it holds an entry that is not a JSON object"));
    RegistryRecord record = outcome(RegistryRecord::Recorded);
    if (update.oldTextUnreadable) {
        // A file caught half-way through another program's write only looks unreadable: it
        // is moved aside only when a second read finds the same bytes.
        if (const StableRead again = readStableFile(target);
            again.outcome != StableRead::Read || again.bytes != read.bytes)
            return outcome(RegistryRecord::Busy, QStringLiteral("another program was changing the file"));
        record.movedAside = moveAside(target);
        if (record.movedAside.isEmpty())
            return outcome(RegistryRecord::Failed, QStringLiteral("the unreadable file cannot be moved aside"));
    }
    if (!writeFileAtomically(target, QByteArray::fromRawData(update.text->data(), static_cast<qsizetype>(update.text->size())),
                             &writeError)) {
        record.outcome = RegistryRecord::Failed;
        record.error = writeError;
    }
    return record;
}
