/*
 * Works through a queue of device recordings, trying the front one until the registry takes it,
 * fails or stays busy past the limit. attempt() serves both new requests and timer retries and
 * reports by signals; a busy front holds back those behind it, which keeps their order.
 */
#include "registryrecorder.h"

#include "deviceregistry.h"

#include <QRandomGenerator>
#include <QThread>

RegistryRecorder::RegistryRecorder(QObject *parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RegistryRecorder::attempt);
}

void RegistryRecorder::record(const QString &path, const QString &id, const QString &hash, const QString &key,
                              const QString &uploaded, std::function<void()> then)
{
    Request request{path, id, hash, key, uploaded, std::move(then), {}};
    // The wait is counted from here, so time spent behind other requests uses up the limit as
    // well.
    request.waiting.start();
    m_queue.push_back(std::move(request));
    // With others queued, the loop in attempt() or its timer will reach this one.
    if (m_queue.size() == 1)
        attempt();
}

void RegistryRecorder::attempt()
{
    while (!m_queue.empty()) {
        const Request &request = m_queue.front();
        const RegistryRecord result = tryRecordDevice(request.path, request.id, request.hash, request.key,
                                                      request.uploaded);
        if (!result.movedAside.isEmpty())
            emit movedAside(result.movedAside);
        if (result.outcome == RegistryRecord::Busy && !request.waiting.hasExpired(m_waitLimit)) {
            // Several processes polling in step would keep meeting at the lock; a little
            // spread lets each find it free.
            m_retry.start(20 + QRandomGenerator::global()->bounded(40));
            return;
        }
        // Taken out before anything is called: pop_front() ends `request`, and a callback may
        // queue another recording through record().
        const std::function<void()> then = std::move(m_queue.front().then);
        m_queue.pop_front();
        if (result.outcome == RegistryRecord::Recorded) {
            if (then)
                then();
            emit recorded();
        }
        else if (result.outcome == RegistryRecord::Busy)
            emit notRecorded(QStringLiteral("%1, still after %2 s of waiting").arg(result.error).arg(m_waitLimit / 1000.0));
        else
            emit notRecorded(result.error);
    }
    emit settled();
}

void RegistryRecorder::finishBeforeClosing(int milliseconds)
{
    QElapsedTimer closing;
    closing.start();
    while (pending() && !closing.hasExpired(milliseconds)) {
        m_retry.stop();
        attempt();
        if (pending())
            QThread::msleep(20 + QRandomGenerator::global()->bounded(40));
    }
    // The last attempt() may have started the timer again; what still waits stays in the queue.
    m_retry.stop();
}
