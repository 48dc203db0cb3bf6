#include "keychaincredentialstore.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace {

// Starts `job` and calls `onFinished` with it when it ends, or `onTimeout` when it has not
// ended after `timeoutMs`; exactly one of them runs. The job deletes itself when it ends.
void runJob(QKeychain::Job *job, int timeoutMs, std::function<void(QKeychain::Job *)> onFinished,
            std::function<void()> onTimeout)
{
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [answered, onFinished](QKeychain::Job *finished) {
        if (std::exchange(*answered, true))
            return;
        onFinished(finished);
    });
    // The job is the timer's context: once it has ended and gone, the timer goes with it.
    QTimer::singleShot(timeoutMs, job, [answered, onTimeout] {
        if (std::exchange(*answered, true))
            return;
        onTimeout();
    });
    job->setInsecureFallback(false);   // never a plain file
    job->setAutoDelete(true);
    job->start();
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

void KeychainCredentialStore::read(const QString &key, ReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    runJob(
        job, m_timeoutMs,
        [done](QKeychain::Job *finished) {
            ReadResult result;
            switch (finished->error()) {
            case QKeychain::NoError:
                result.available = true;
                result.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
                break;
            case QKeychain::EntryNotFound:
                result.available = true;
                break;
            default:
                break;
            }
            done(result);
        },
        [done] { done(ReadResult{}); });
}

void KeychainCredentialStore::write(const QString &key, const QString &value, WriteDone done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    runJob(
        job, m_timeoutMs, [done](QKeychain::Job *finished) { done(finished->error() == QKeychain::NoError); },
        [done] { done(false); });
}

void KeychainCredentialStore::remove(const QString &key, WriteDone done)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    runJob(
        job, m_timeoutMs,
        [done](QKeychain::Job *finished) {
            const auto error = finished->error();
            done(error == QKeychain::NoError || error == QKeychain::EntryNotFound);
        },
        [done] { done(false); });
}
