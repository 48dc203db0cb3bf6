#pragma once
#include "outboxdelivery.h"
#include "sharedrows.h"

#include <QObject>
#include <QString>

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class SharedRegistry;

// Sends completed devices to the line's shared registry from threads of its own, so the
// window's thread never waits on the network or the outbox's lock. Each record is first kept
// in the outbox, then sent with whatever else waits there; it leaves the outbox once the
// server has it, and a record that cannot reach the server waits there for the next
// delivery: the next record, or sync().
class SharedRegistryLink : public QObject
{
    Q_OBJECT
public:
    using RegistryFactory = std::function<std::unique_ptr<SharedRegistry>()>;

    // How long closing the link waits for a delivery under way, once it is interrupted.
    static constexpr int closeWaitMs = 3000;

    // Nothing is sent before start(): the password may still be on its way from the
    // credential store (records are kept in the outbox meanwhile). `makeRegistry` builds the
    // client on the link's thread (default: the PostgreSQL one); `lockWaitMs` bounds the wait
    // for the outbox's lock (to keep a record, at most a quarter of closeWaitMs).
    SharedRegistryLink(const QString &uri, const QString &outboxPath, QObject *parent = nullptr,
                       RegistryFactory makeRegistry = {}, int lockWaitMs = OutboxBounds().lockWaitMs);
    // Interrupts the delivery under way and waits for it at most closeWaitMs; records not yet
    // kept go to the outbox first (every record is there before it is sent).
    ~SharedRegistryLink() override;

    // The password for the server ("" to leave it to libpq's password or service file);
    // deliveries asked for until now begin.
    void start(const QString &password);
    void record(const SharedRecord &record);
    // Sends what waits in the outbox.
    void sync();

    // What the server knew of a device before a pass: none, with why, when it could not tell.
    using EarlierAnswer = std::function<void(const std::optional<EarlierPasses> &earlier, const QString &error)>;
    // Asks the server what it holds of device `id`, on a thread and connection of its own so
    // that a long delivery never holds a pass up; `answer` runs on this thread while `context`
    // lives. Asked before start(), it waits for the password.
    void lookUpEarlier(const QString &id, QObject *context, EarlierAnswer answer);

    // Records handed over and not yet kept in the outbox.
    bool busy() const { return m_unkept > 0; }
    // Records not yet kept, or deliveries asked for and not yet finished.
    bool delivering() const { return m_unkept > 0 || m_finished < m_asked; }
    // Records in the outbox after the last delivery; -1 before the first.
    int waiting() const { return m_waiting; }
    QString outboxPath() const { return m_outboxPath; }

signals:
    // The number of records waiting in the outbox changed (also at the first delivery).
    void waitingChanged(int waiting);
    // A delivery could not reach the server, or a record could not be kept: why.
    void unreachable(const QString &error);
    // The server refused records, which were set aside: the notice that says so.
    void refused(const QString &notice);
    // The server holds a newer record of a device than the one sent: its words.
    void unchanged(const QString &text);
    void movedAside(const QString &path);
    // Every record handed over is kept in the outbox (or could not be kept).
    void settled();
    // Every delivery asked for has finished.
    void idle();

private:
    struct Shared;
    static void keepRecords(const std::shared_ptr<Shared> &shared);
    static void sendRecords(const std::shared_ptr<Shared> &shared);
    static void answerLookUps(const std::shared_ptr<Shared> &shared);
    void kept(const QString &error, const QString &aside);
    void delivered(const OutboxDelivery &result, qint64 covered);
    void answered(quint64 ask, const std::optional<EarlierPasses> &earlier, const QString &error);

    QString m_outboxPath;
    std::shared_ptr<Shared> m_shared;
    int m_unkept = 0;
    qint64 m_asked = 0;
    qint64 m_finished = 0;
    int m_waiting = -1;
    struct Asked {
        QPointer<QObject> context;
        EarlierAnswer answer;
    };
    QHash<quint64, Asked> m_lookUps;
    quint64 m_lastLookUp = 0;
};
