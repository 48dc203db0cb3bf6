#pragma once
#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

// A stand-in for a PostgreSQL server on 127.0.0.1 that takes one connection and says nothing
// of its own: it declines the client's request for TLS ('N') or never answers at all, and
// keeps every byte the client sends, so a test sees what a hostile server would have learnt.
class FakePgServer
{
public:
    enum class Answer { declineTls, nothing };
    explicit FakePgServer(Answer answer);
    ~FakePgServer();
    FakePgServer(const FakePgServer &) = delete;
    FakePgServer &operator=(const FakePgServer &) = delete;

    quint16 port() const { return m_port; }
    // Waits until the client went away (at most `milliseconds`) and returns what it sent.
    QByteArray received(int milliseconds);

    // The 8 bytes by which libpq asks for TLS before anything else.
    static QByteArray tlsRequest();

private:
    void serve();
    Answer m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false}, m_done{false};
    std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};
