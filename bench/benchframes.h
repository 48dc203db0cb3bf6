#pragma once
// Waiting for the window's frames in the Qt benchmarks, without polling.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>

// The event loop runs until quit() or the time-out, with no polling: QTest::qWait looks
// every 10 ms and sleeps in between, which would stretch the times taken and cost CPU of
// its own in the idle figures.
class Wait
{
public:
    Wait() { QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit); }
    // False on the time-out.
    bool run(int timeoutMs)
    {
        m_done = false;
        m_timeout.start(timeoutMs);
        m_loop.exec();
        m_timeout.stop();
        return m_done;
    }
    // Ends run() from any thread.
    void quit()
    {
        m_done = true;
        QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }

private:
    QEventLoop m_loop;
    QTimer m_timeout;
    std::atomic<bool> m_done{false};
};

// Stamps the end of the first frame whose scene was synchronised after arm(): a frame that
// began before the change cannot count. The render loop may run on a thread of its own.
class FrameStamp
{
public:
    FrameStamp(QQuickWindow *window, const QElapsedTimer &clock, Wait &wait) : m_clock(clock), m_wait(wait)
    {
        QObject::connect(window, &QQuickWindow::afterSynchronizing, &m_context, [this] {
            if (m_armed.exchange(false))
                m_synced = true;
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &m_context, [this] {
            if (!m_synced.exchange(false))
                return;
            m_ns = m_clock.nsecsElapsed();
            m_wait.quit();
        }, Qt::DirectConnection);
    }
    void reset()
    {
        m_armed = false;
        m_synced = false;
        m_ns = -1;
    }
    void arm() { m_armed = true; }
    qint64 ns() const { return m_ns; }

private:
    const QElapsedTimer &m_clock;
    Wait &m_wait;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_ns{-1};
    QObject m_context; // destroyed first: ends the connections before the fields go
};
