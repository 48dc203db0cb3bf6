#pragma once
#include "sharedrows.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class SharedRegistry;

// Sends completed devices to the line's shared registry from a thread of its own, so the
// window's thread never waits on the network. A record that cannot reach the server waits
// in the outbox and goes with the next delivery: the next record, or sync().
class SharedRegistryLink : public QObject
{
    Q_OBJECT
public:
    using RegistryFactory = std::function<std::unique_ptr<SharedRegistry>()>;

    // Nothing is sent before start(): the password may still be on its way from the
    // credential store. `makeRegistry` builds the client on the link's thread (default:
    // the PostgreSQL one).
    SharedRegistryLink(const QString &uri, const QString &outboxPath, QObject *parent = nullptr,
                       RegistryFactory makeRegistry = {});
    // Waits for the delivery under way; records not yet tried go to the outbox.
    ~SharedRegistryLink() override;

    // The password for the server ("" to leave it to libpq's password or service file);
    // deliveries asked for until now begin.
    void start(const QString &password);
    void record(const SharedRecord &record);
    // Sends what waits in the outbox.
    void sync();

    // Deliveries asked for and not yet finished.
    bool busy() const { return m_unfinished > 0; }
    // Records in the outbox after the last delivery; -1 before the first.
    int waiting() const { return m_waiting; }
    QString outboxPath() const { return m_outboxPath; }

signals:
    // The number of records waiting in the outbox changed (also at the first delivery).
    void waitingChanged(int waiting);
    // A delivery could not reach the server or was refused: why.
    void unreachable(const QString &error);
    void movedAside(const QString &path);
    // Every delivery asked for has finished.
    void settled();

private:
    void post(std::optional<SharedRecord> record);
    void work();
    void delivered(int waiting, const QString &error, const QString &aside);

    QString m_uri;
    QString m_outboxPath;
    RegistryFactory m_makeRegistry;
    QThread *m_thread = nullptr;
    int m_unfinished = 0;
    int m_waiting = -1;

    // Shared with the link's thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::optional<SharedRecord>> m_jobs;
    bool m_started = false;
    bool m_stopping = false;
    QString m_password;
};
