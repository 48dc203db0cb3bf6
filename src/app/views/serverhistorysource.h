#pragma once
#include "historysource.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class CredentialStore;
class RegistryWorker;
class SharedRegistry;

// The history read from the line's shared registry. The password is asked of the credential
// store once, before the first query; with none stored the client library's password file or
// service file gives it. Each query runs on the registry's own thread, which connects again
// after the server went away.
class ServerHistorySource final : public HistorySource
{
public:
    // `counter` is a connection of its own for the counts, so that a long count never holds
    // up the next page.
    ServerHistorySource(const QString &uri, CredentialStore *credentials, std::unique_ptr<SharedRegistry> registry,
                        std::unique_ptr<SharedRegistry> counter);
    ~ServerHistorySource() override;

    void page(const QString &search, qint64 offset, int limit, PageDone done) override;
    void count(const QString &search, PageDone done) override;
    void exportCsv(const QString &search, const QString &path, ExportDone done) override;
    void passesOf(const QString &id, PassesDone done) override;

    QString uri() const { return m_uri; }

private:
    // Runs `go` once the password is known.
    void whenReady(std::function<void()> go);
    void takePassword(const QString &password);

    QString m_uri;
    QString m_password;
    CredentialStore *m_credentials = nullptr;
    std::unique_ptr<RegistryWorker> m_worker;
    std::unique_ptr<RegistryWorker> m_counter;
    // The latest count asked for: one that was replaced before it began is not run.
    std::shared_ptr<std::atomic_int> m_counts = std::make_shared<std::atomic_int>(0);
    bool m_passwordKnown = false;
    bool m_asking = false;
    std::vector<std::function<void()>> m_waiting;
    // Answers that come after the source went away are dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
