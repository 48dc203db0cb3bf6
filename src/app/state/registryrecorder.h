#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

// Records completed devices in the registry one after another, without ever waiting on the
// event loop: a lock another program holds is tried again a moment later, until the device
// is recorded or the wait passes its limit, and meanwhile the window (or the other ports of
// a line) goes on.
class RegistryRecorder : public QObject
{
    Q_OBJECT
public:
    explicit RegistryRecorder(QObject *parent = nullptr);

    // Records now when the registry is free (the signals come before this returns), otherwise
    // as soon as it is.
    // `then` runs once the device is in the registry, before recorded().
    void record(const QString &path, const QString &id, const QString &hash, const QString &key,
                const QString &uploaded, std::function<void()> then = {});
    // A recording is still waiting for the registry.
    bool pending() const { return !m_queue.empty(); }
    // The window is closing: the recordings still waiting are tried until they land or
    // `milliseconds` pass, so a device that completed its upload is not lost with the window.
    void finishBeforeClosing(int milliseconds);
    // How long one recording waits for the registry before it gives up.
    void setWaitLimit(int milliseconds) { m_waitLimit = milliseconds; }

signals:
    void recorded();
    void notRecorded(const QString &error);
    // An unreadable registry was moved there and a new one begun.
    void movedAside(const QString &path);
    // Nothing waits any more.
    void settled();

private:
    struct Request {
        QString path, id, hash, key, uploaded;
        std::function<void()> then;
        QElapsedTimer waiting;
    };
    void attempt();

    std::deque<Request> m_queue;
    QTimer m_retry;
    int m_waitLimit = 60000;
};
