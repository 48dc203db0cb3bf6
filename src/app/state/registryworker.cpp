/*
 * Runs posted jobs one by one on a detached thread that shares its state with the worker object.
 * post() queues a job and wakes the thread; the destructor sets the closing flag, empties the
 * queue and interrupts the running job.
 */
#include "registryworker.h"

#include "sharedregistry.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct RegistryWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closing = false;
    std::unique_ptr<SharedRegistry> registry;
};

RegistryWorker::RegistryWorker(std::unique_ptr<SharedRegistry> registry)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->registry = std::move(registry);
    // The thread's own copy of the pointer keeps the state and the connection alive after the
    // worker has gone.
    std::thread([shared = m_shared] {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
                if (shared->closing)
                    return;
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
            }
            // Run without the mutex, so post() and the destructor need not wait for a job.
            job(*shared->registry);
        }
    }).detach();
}

RegistryWorker::~RegistryWorker()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
        m_shared->jobs.clear();
    }
    m_shared->wake.notify_one();
    // A job still waiting on the server ends now rather than at its time limit.
    m_shared->registry->interrupt();
}

void RegistryWorker::post(Job job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
}
