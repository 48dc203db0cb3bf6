#include "outboxdelivery.h"

#include "filelock.h"
#include "outboxfile.h"
#include "sharedregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

SharedRegistry::Row rowOf(const SharedRecord &r)
{
    const auto q = [](const std::string &text) { return QString::fromStdString(text); };
    return {q(r.id), q(r.mac), q(r.hash), q(r.uploaded), q(r.station), q(r.config), q(r.widget)};
}

// Takes `done`, records sent in the outbox's order, out of `records` in one pass. One that
// another program took out meanwhile stops the taking there: the rest are sent again later.
void takeOut(std::vector<SharedRecord> &records, const std::vector<SharedRecord> &done)
{
    std::size_t next = 0;
    std::vector<SharedRecord> left;
    left.reserve(records.size());
    for (SharedRecord &record : records) {
        if (next < done.size() && record == done[next])
            ++next;
        else
            left.push_back(std::move(record));
    }
    records = std::move(left);
}

// How long records are sent before the outbox is rewritten without them: a program ended
// meanwhile sends them again (the server takes a record twice), and a large outbox is not
// rewritten for every record (timed from the end of the last rewrite, however long it took).
constexpr qint64 msPerRewrite = 1000;

class Sender
{
public:
    Sender(SharedRegistry &registry, const QString &outboxPath, const OutboxBounds &bounds, OutboxDelivery &delivery)
        : m_registry(registry), m_box(outboxPath, bounds.lockWaitMs), m_stop(bounds.stop), m_delivery(delivery)
    {
    }

    // Sends until the outbox is empty or a record cannot reach the server. `sending` is
    // released while the outbox's lock is held and the outbox found empty, so that a
    // record kept afterwards finds it free and is sent by its own program.
    void run(FileLock &sending)
    {
        // A first look without the lock (the outbox is only ever replaced whole): records
        // kept meanwhile, and an outbox that cannot be read, are met under the lock later.
        std::optional<std::vector<SharedRecord>> waiting = OutboxFile::peek(m_box.path()).value_or(std::vector<SharedRecord>());
        while (waiting)
            waiting = send(*waiting, sending);
    }

private:
    // Sends `records`; what waits after them, or none once a record could not reach the
    // server, the outbox could not be read or rewritten, or nothing is left.
    std::optional<std::vector<SharedRecord>> send(const std::vector<SharedRecord> &records, FileLock &sending)
    {
        std::vector<SharedRecord> done, refused;
        QElapsedTimer sinceRewrite;
        sinceRewrite.start();
        for (const SharedRecord &record : records) {
            QString why;
            const auto result = m_stop && m_stop->load() ? SharedRegistry::UpsertResult{}
                                : record.pass                ? m_registry.recordPass(*record.pass, &why)
                                                             : m_registry.upsert(rowOf(record), &why);
            if (result.outcome == SharedRegistry::UpsertOutcome::unreachable) {
                m_delivery.error = why.isEmpty() ? QStringLiteral("the delivery was stopped") : why;
                settle(done, refused, nullptr);
                return std::nullopt;
            }
            if (result.outcome == SharedRegistry::UpsertOutcome::refused) {
                refused.push_back(record);
                m_delivery.refusal = why;
            } else {
                done.push_back(record);
                if (result.outcome == SharedRegistry::UpsertOutcome::unchanged)
                    m_delivery.unchanged << why;
            }
            if (sinceRewrite.elapsed() >= msPerRewrite) {
                if (!settle(done, refused, nullptr))
                    return std::nullopt;
                sinceRewrite.restart();
            }
        }
        auto left = settle(done, refused, &sending);
        return left && !left->empty() ? left : std::nullopt;
    }

    // Under the outbox's lock: takes what the server has out of the outbox and sets the
    // refused records aside; what is left. With `sending`, releases it when nothing is.
    std::optional<std::vector<SharedRecord>> settle(std::vector<SharedRecord> &done, std::vector<SharedRecord> &refused,
                                                    FileLock *sending)
    {
        if (!sending && done.empty() && refused.empty())
            return std::vector<SharedRecord>();
        if (!m_box.lock(&m_delivery.error))
            return std::nullopt;
        auto waiting = m_box.read();
        bool written = false;
        if (waiting) {
            takeOut(*waiting, done);
            takeOut(*waiting, refused);
            // Set aside first: a program ended in between keeps a refused record twice, never none.
            written = (done.empty() && refused.empty())
                      || (m_box.setAside(refused, &m_delivery.error) && m_box.write(*waiting, &m_delivery.error));
            if (written && sending && waiting->empty())
                sending->unlock();
        } else {
            m_delivery.error = QStringLiteral("%1 can be neither read nor moved aside").arg(QFileInfo(m_box.path()).fileName());
        }
        m_box.unlock();
        noteMovedAside();
        if (!written)
            return std::nullopt;
        m_delivery.sent += static_cast<int>(done.size());
        m_delivery.refused += static_cast<int>(refused.size());
        done.clear();
        refused.clear();
        return waiting;
    }

    void noteMovedAside()
    {
        if (!m_box.movedAside().isEmpty())
            m_delivery.movedAside = m_box.movedAside();
    }

    SharedRegistry &m_registry;
    OutboxFile m_box;
    const std::atomic_bool *m_stop;
    OutboxDelivery &m_delivery;
};

} // namespace

QString sharedOutboxPath()
{
    return QDir::current().filePath(QString::fromUtf8(outboxFileName.data(), static_cast<qsizetype>(outboxFileName.size())));
}

bool keepInSharedOutbox(const QString &outboxPath, const SharedRecord &record, QString *error, QString *movedAside,
                        int lockWaitMs)
{
    OutboxFile box(outboxPath, lockWaitMs);
    const bool kept = box.keep(record, error);
    if (movedAside)
        *movedAside = box.movedAside();
    return kept;
}

OutboxDelivery deliverToSharedRegistry(SharedRegistry &registry, const QString &uri, const QString &password,
                                       const QString &outboxPath, const SharedRecord &record, const OutboxBounds &bounds)
{
    QString keepError, movedAside;
    const bool kept = keepInSharedOutbox(outboxPath, record, &keepError, &movedAside, bounds.lockWaitMs);
    OutboxDelivery delivery = sendSharedOutbox(registry, uri, password, outboxPath, bounds);
    if (delivery.movedAside.isEmpty())
        delivery.movedAside = movedAside;
    if (!kept)
        delivery.error = keepError;
    return delivery;
}

OutboxDelivery sendSharedOutbox(SharedRegistry &registry, const QString &uri, const QString &password,
                                const QString &outboxPath, const OutboxBounds &bounds)
{
    OutboxDelivery delivery;
    // No address: only kept for later (an empty one would be libpq's default server).
    if (registry.isOpen() || (!uri.isEmpty() && registry.open(uri, password, &delivery.error))) {
        FileLock sending(outboxPath + QStringLiteral(".sending.lock"));
        if (sending.tryLock(bounds.sendWaitMs)) {
            Sender(registry, outboxPath, bounds, delivery).run(sending);
        } else if (bounds.sendWaitMs == 0) {
            delivery.waiting = -1;
            return delivery;
        } else {
            delivery.error = QStringLiteral("another program is sending the records of %1").arg(QFileInfo(outboxPath).fileName());
        }
    }
    delivery.waiting = sharedOutboxCount(outboxPath);
    return delivery;
}

int sharedOutboxCount(const QString &outboxPath)
{
    return OutboxFile::count(outboxPath);
}

QString sharedOutboxWaitingNotice(int waiting)
{
    // A record is a device or a board's pass: both wait in the outbox alike.
    return waiting == 1 ? QStringLiteral("1 record waits in registry-outbox.json for the shared registry")
                        : QStringLiteral("%1 records wait in registry-outbox.json for the shared registry").arg(waiting);
}

QString sharedOutboxRefusedNotice(int refused, const QString &refusedPath, const QString &reason)
{
    return QStringLiteral("The shared registry refused %1, set aside in %2: %3")
            .arg(refused == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(refused),
                 QFileInfo(refusedPath).fileName(), reason);
}
