#include "outboxdelivery.h"

#include "atomicfile.h"
#include "sharedregistry.h"
#include "smallfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace {

SharedRegistry::Row rowOf(const SharedRecord &r)
{
    const auto q = [](const std::string &text) { return QString::fromStdString(text); };
    return {q(r.id), q(r.mac), q(r.hash), q(r.uploaded), q(r.station), q(r.config), q(r.widget)};
}

// The outbox's records; an unreadable outbox is moved aside (never overwritten) and counts as
// empty.
std::vector<SharedRecord> readRecords(const QString &path, OutboxDelivery &delivery)
{
    if (!QFile::exists(path))
        return {};
    QString error;
    const auto bytes = readSmallFile(path, &error);
    if (bytes)
        if (auto records = readOutbox(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size()))))
            return std::move(*records);
    const QString aside = path + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(path, aside))
        delivery.movedAside = aside;
    return {};
}

bool writeRecords(const QString &path, const std::vector<SharedRecord> &records, QString *error)
{
    if (records.empty())
        return !QFile::exists(path) || QFile::remove(path);
    return writeFileAtomically(path, QByteArray::fromStdString(outboxText(records)), error);
}

} // namespace

QString sharedOutboxPath()
{
    return QDir::current().filePath(QString::fromUtf8(outboxFileName.data(), static_cast<qsizetype>(outboxFileName.size())));
}

int sharedOutboxCount(const QString &outboxPath)
{
    if (!QFile::exists(outboxPath))
        return 0;
    const auto bytes = readSmallFile(outboxPath, nullptr);
    if (!bytes)
        return 0;
    const auto records = readOutbox(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    return records ? static_cast<int>(records->size()) : 0;
}

QString sharedOutboxWaitingNotice(int waiting)
{
    return waiting == 1 ? QStringLiteral("1 device waits in registry-outbox.json for the shared registry")
                        : QStringLiteral("%1 devices wait in registry-outbox.json for the shared registry").arg(waiting);
}

OutboxDelivery deliverToSharedRegistry(SharedRegistry &registry, const QString &uri, const QString &password,
                                       const QString &outboxPath, const std::optional<SharedRecord> &record)
{
    OutboxDelivery delivery;
    // No address: only kept for later (an empty one would be libpq's default server).
    bool reached = registry.isOpen() || (!uri.isEmpty() && registry.open(uri, password, &delivery.error));
    // The usual case, nothing waiting: the record goes straight to the server, no lock taken.
    if (reached && record && !QFile::exists(outboxPath)) {
        if (registry.upsert(rowOf(*record), &delivery.error))
            return delivery;
        reached = false;
    } else if (!reached && !record) {
        delivery.waiting = sharedOutboxCount(outboxPath);
        return delivery;
    }

    QLockFile lock(outboxPath + QStringLiteral(".lock"));
    if (!lock.tryLock(30000)) {
        delivery.error = QStringLiteral("registry-outbox.json is locked by another program");
        delivery.waiting = sharedOutboxCount(outboxPath) + (record ? 1 : 0);
        return delivery;
    }
    std::vector<SharedRecord> waiting = readRecords(outboxPath, delivery);
    const std::size_t before = waiting.size();
    if (record)
        waiting.push_back(*record);
    std::size_t sent = 0;
    if (reached) {
        while (sent < waiting.size() && registry.upsert(rowOf(waiting[sent]), &delivery.error))
            ++sent;
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(sent));
    QString writeError;
    if ((sent > 0 || waiting.size() != before) && !writeRecords(outboxPath, waiting, &writeError)) {
        // Nothing that was not sent may be lost: the old outbox stays, the new record is lost
        // only to the shared registry (data.json holds it).
        delivery.error = writeFailedNotice(outboxPath, writeError);
    }
    delivery.waiting = static_cast<int>(waiting.size());
    return delivery;
}
