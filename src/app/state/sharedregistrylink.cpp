#include "sharedregistrylink.h"

#include "outboxdelivery.h"
#include "postgresregistry.h"

#include <QPointer>
#include <QThread>

SharedRegistryLink::SharedRegistryLink(const QString &uri, const QString &outboxPath, QObject *parent,
                                       RegistryFactory makeRegistry)
    : QObject(parent), m_uri(uri), m_outboxPath(outboxPath), m_makeRegistry(std::move(makeRegistry))
{
    if (!m_makeRegistry)
        m_makeRegistry = [] { return std::make_unique<PostgresRegistry>(); };
    m_thread = QThread::create([this] { work(); });
    m_thread->setObjectName(QStringLiteral("shared registry"));
    m_thread->start();
}

SharedRegistryLink::~SharedRegistryLink()
{
    std::deque<std::optional<SharedRecord>> left;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
        left.swap(m_jobs);
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
    // Never tried: kept for the next connection, without one now.
    for (const auto &job : left)
        if (job)
            deliverToSharedRegistry(*m_makeRegistry(), QString(), QString(), m_outboxPath, job);
}

void SharedRegistryLink::start(const QString &password)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_password = password;
        m_started = true;
    }
    m_wake.notify_all();
}

void SharedRegistryLink::record(const SharedRecord &record)
{
    post(record);
}

void SharedRegistryLink::sync()
{
    post(std::nullopt);
}

void SharedRegistryLink::post(std::optional<SharedRecord> record)
{
    ++m_unfinished;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(std::move(record));
    }
    m_wake.notify_all();
}

void SharedRegistryLink::work()
{
    const std::unique_ptr<SharedRegistry> registry = m_makeRegistry();
    for (;;) {
        std::optional<SharedRecord> job;
        QString password;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || (m_started && !m_jobs.empty()); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            password = m_password;
        }
        const OutboxDelivery result = deliverToSharedRegistry(*registry, m_uri, password, m_outboxPath, job);
        QMetaObject::invokeMethod(
                this, [this, result] { delivered(result.waiting, result.error, result.movedAside); },
                Qt::QueuedConnection);
    }
}

void SharedRegistryLink::delivered(int waiting, const QString &error, const QString &aside)
{
    --m_unfinished;
    if (!aside.isEmpty())
        emit movedAside(aside);
    if (!error.isEmpty())
        emit unreachable(error);
    if (waiting != m_waiting) {
        m_waiting = waiting;
        emit waitingChanged(waiting);
    }
    if (m_unfinished == 0)
        emit settled();
}
