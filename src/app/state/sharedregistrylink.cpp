#include "sharedregistrylink.h"

#include "outboxfile.h"
#include "postgresregistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

// What the link shares with its two threads; it outlives the link when a thread does not
// end within the bound (a client that does not answer its interruption).
struct SharedRegistryLink::Shared {
    QString uri, outboxPath;
    RegistryFactory makeRegistry;
    int lockWaitMs = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<SharedRecord> toKeep;
    // Devices to look up, each with the number its answer goes back with.
    std::deque<std::pair<quint64, QString>> toLookUp;
    bool lookingUp = false; // the thread that answers them runs
    // Deliveries asked for (a kept record asks for one); the sender covers them all at once.
    qint64 asked = 0;
    bool started = false;
    bool stopping = false;
    std::atomic_bool stop = false;
    int running = 2;
    QString password;
    // The link, to report to; null once it is gone.
    SharedRegistryLink *link = nullptr;
    // The sender's and the look-ups' clients while they have one, to interrupt.
    SharedRegistry *registry = nullptr;
    SharedRegistry *lookUpRegistry = nullptr;

    // Runs `report` on the link's thread, when the link is still there.
    template<typename Report>
    void post(Report report)
    {
        if (link)
            QMetaObject::invokeMethod(link, [l = link, report] { report(*l); }, Qt::QueuedConnection);
    }
    void end()
    {
        std::lock_guard<std::mutex> guard(mutex);
        --running;
        ended.notify_all();
    }
};

SharedRegistryLink::SharedRegistryLink(const QString &uri, const QString &outboxPath, QObject *parent,
                                       RegistryFactory makeRegistry, int lockWaitMs)
    : QObject(parent), m_outboxPath(outboxPath), m_shared(std::make_shared<Shared>())
{
    m_shared->uri = uri;
    m_shared->outboxPath = outboxPath;
    m_shared->makeRegistry = makeRegistry ? std::move(makeRegistry) : [] { return std::make_unique<PostgresRegistry>(); };
    m_shared->lockWaitMs = lockWaitMs;
    m_shared->link = this;
    std::thread([shared = m_shared] { keepRecords(shared); }).detach();
    std::thread([shared = m_shared] { sendRecords(shared); }).detach();
}

SharedRegistryLink::~SharedRegistryLink()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->stop = true;
    m_shared->link = nullptr;
    if (m_shared->registry)
        m_shared->registry->interrupt();
    if (m_shared->lookUpRegistry)
        m_shared->lookUpRegistry->interrupt();
    m_shared->wake.notify_all();
    // A thread still running past the bound ends on its own with the shared part it holds.
    m_shared->ended.wait_for(lock, std::chrono::milliseconds(closeWaitMs), [this] { return m_shared->running == 0; });
}

void SharedRegistryLink::start(const QString &password)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->password = password;
        m_shared->started = true;
    }
    m_shared->wake.notify_all();
}

void SharedRegistryLink::record(const SharedRecord &record)
{
    ++m_unkept;
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->toKeep.push_back(record);
    }
    m_shared->wake.notify_all();
}

void SharedRegistryLink::sync()
{
    ++m_asked;
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        ++m_shared->asked;
    }
    m_shared->wake.notify_all();
}

void SharedRegistryLink::lookUpEarlier(const QString &id, QObject *context, EarlierAnswer answer)
{
    const quint64 ask = ++m_lastLookUp;
    m_lookUps.insert(ask, {context, std::move(answer)});
    {
        std::lock_guard<std::mutex> guard(m_shared->mutex);
        m_shared->toLookUp.emplace_back(ask, id);
        // The thread is begun by the first look-up: most links only ever keep records.
        if (!std::exchange(m_shared->lookingUp, true)) {
            ++m_shared->running;
            std::thread([shared = m_shared] { answerLookUps(shared); }).detach();
        }
    }
    m_shared->wake.notify_all();
}

// Every record handed over is kept, also while the link closes.
void SharedRegistryLink::keepRecords(const std::shared_ptr<Shared> &shared)
{
    for (;;) {
        SharedRecord record;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->toKeep.empty(); });
            if (shared->toKeep.empty())
                break;
            record = std::move(shared->toKeep.front());
            shared->toKeep.pop_front();
        }
        // Kept beside the outbox rather than waiting past the bound of closing the link.
        const int lockWaitMs = std::min(shared->lockWaitMs, closeWaitMs / 4);
        QString error, movedAside;
        const bool kept = keepInSharedOutbox(shared->outboxPath, record, &error, &movedAside, lockWaitMs);
        {
            std::lock_guard<std::mutex> guard(shared->mutex);
            if (kept)
                ++shared->asked;
            shared->post([error, movedAside](SharedRegistryLink &link) { link.kept(error, movedAside); });
        }
        shared->wake.notify_all();
    }
    shared->end();
}

void SharedRegistryLink::sendRecords(const std::shared_ptr<Shared> &shared)
{
    std::unique_ptr<SharedRegistry> registry = shared->makeRegistry();
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->registry = registry.get();
    }
    qint64 covered = 0;
    for (;;) {
        QString password;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || (shared->started && shared->asked > covered); });
            if (shared->stopping)
                break;
            covered = shared->asked;
            password = shared->password;
        }
        const OutboxDelivery result =
                sendSharedOutbox(*registry, shared->uri, password, shared->outboxPath,
                                 {shared->lockWaitMs, 0, &shared->stop});
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->post([result, covered](SharedRegistryLink &link) { link.delivered(result, covered); });
    }
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->registry = nullptr;
    }
    registry.reset();
    shared->end();
}

// The client is opened once and kept for the look-ups that follow; one that lost its
// connection opens again at the next.
void SharedRegistryLink::answerLookUps(const std::shared_ptr<Shared> &shared)
{
    std::unique_ptr<SharedRegistry> registry = shared->makeRegistry();
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->lookUpRegistry = registry.get();
    }
    for (;;) {
        std::pair<quint64, QString> ask;
        QString password;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || (shared->started && !shared->toLookUp.empty()); });
            if (shared->stopping)
                break;
            ask = std::move(shared->toLookUp.front());
            shared->toLookUp.pop_front();
            password = shared->password;
        }
        QString error;
        std::optional<EarlierPasses> earlier;
        if (registry->isOpen() || registry->open(shared->uri, password, &error))
            earlier = registry->earlierPasses(ask.second, &error);
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->post([number = ask.first, earlier, error](SharedRegistryLink &link) {
            link.answered(number, earlier, error);
        });
    }
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->lookUpRegistry = nullptr;
    }
    registry.reset();
    shared->end();
}

void SharedRegistryLink::answered(quint64 ask, const std::optional<EarlierPasses> &earlier, const QString &error)
{
    const Asked asked = m_lookUps.take(ask);
    if (asked.context && asked.answer)
        asked.answer(earlier, error);
}

void SharedRegistryLink::kept(const QString &error, const QString &aside)
{
    --m_unkept;
    if (!aside.isEmpty())
        emit movedAside(aside);
    if (error.isEmpty())
        ++m_asked;
    else
        emit unreachable(error);
    if (m_unkept == 0)
        emit settled();
    if (!delivering())
        emit idle();
}

void SharedRegistryLink::delivered(const OutboxDelivery &result, qint64 covered)
{
    m_finished = covered;
    if (!result.movedAside.isEmpty())
        emit movedAside(result.movedAside);
    for (const QString &text : result.unchanged)
        emit unchanged(text);
    if (result.refused > 0)
        emit refused(sharedOutboxRefusedNotice(result.refused, OutboxFile::refusedPath(m_outboxPath), result.refusal));
    if (!result.error.isEmpty())
        emit unreachable(result.error);
    if (result.waiting >= 0 && result.waiting != m_waiting) {
        m_waiting = result.waiting;
        emit waitingChanged(result.waiting);
    }
    if (!delivering())
        emit idle();
}
