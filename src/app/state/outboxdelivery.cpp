#include "outboxdelivery.h"

#include "outboxfile.h"
#include "sharedregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

namespace {

SharedRegistry::Row rowOf(const SharedRecord &r)
{
    const auto q = [](const std::string &text) { return QString::fromStdString(text); };
    return {q(r.id), q(r.mac), q(r.hash), q(r.uploaded), q(r.station), q(r.config), q(r.widget)};
}

// Takes one record equal to each of `done` out of `records`.
void takeOut(std::vector<SharedRecord> &records, const std::vector<SharedRecord> &done)
{
    for (const SharedRecord &record : done)
        if (const auto it = std::find(records.begin(), records.end(), record); it != records.end())
            records.erase(it);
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
    void run(QLockFile &sending)
    {
        for (;;) {
            if (!m_box.lock(&m_delivery.error))
                return;
            const auto waiting = m_box.read();
            if (!waiting || waiting->empty())
                sending.unlock();
            m_box.unlock();
            noteMovedAside();
            if (!waiting)
                m_delivery.error = QStringLiteral("%1 cannot be read").arg(QFileInfo(m_box.path()).fileName());
            if (!waiting || waiting->empty() || !send(*waiting))
                return;
        }
    }

private:
    // False once a record could not reach the server (or the outbox could not be rewritten).
    bool send(const std::vector<SharedRecord> &records)
    {
        std::vector<SharedRecord> done, refused;
        QElapsedTimer sinceRewrite;
        sinceRewrite.start();
        bool reached = true;
        for (const SharedRecord &record : records) {
            if (m_stop && m_stop->load()) {
                m_delivery.error = QStringLiteral("the delivery was stopped");
                reached = false;
                break;
            }
            QString why;
            const auto result = m_registry.upsert(rowOf(record), &why);
            if (result.outcome == SharedRegistry::UpsertOutcome::unreachable) {
                m_delivery.error = why;
                reached = false;
                break;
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
                if (!settle(done, refused))
                    return false;
                sinceRewrite.restart();
            }
        }
        return settle(done, refused) && reached;
    }

    // Takes what the server has out of the outbox and sets the refused records aside.
    bool settle(std::vector<SharedRecord> &done, std::vector<SharedRecord> &refused)
    {
        if (done.empty() && refused.empty())
            return true;
        if (!m_box.lock(&m_delivery.error))
            return false;
        bool written = false;
        if (auto waiting = m_box.read()) {
            takeOut(*waiting, done);
            takeOut(*waiting, refused);
            // Set aside first: a program ended in between keeps a refused record twice, never none.
            written = m_box.setAside(refused, &m_delivery.error) && m_box.write(*waiting, &m_delivery.error);
        }
        m_box.unlock();
        noteMovedAside();
        if (!written)
            return false;
        m_delivery.sent += static_cast<int>(done.size());
        m_delivery.refused += static_cast<int>(refused.size());
        done.clear();
        refused.clear();
        return true;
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
        QLockFile sending(outboxPath + QStringLiteral(".sending.lock"));
        // Held as long as the server takes: only a dead program's lock is taken over.
        sending.setStaleLockTime(0);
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
    return waiting == 1 ? QStringLiteral("1 device waits in registry-outbox.json for the shared registry")
                        : QStringLiteral("%1 devices wait in registry-outbox.json for the shared registry").arg(waiting);
}

QString sharedOutboxRefusedNotice(int refused, const QString &refusedPath, const QString &reason)
{
    return QStringLiteral("The shared registry refused %1, set aside in %2: %3")
            .arg(refused == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(refused),
                 QFileInfo(refusedPath).fileName(), reason);
}
