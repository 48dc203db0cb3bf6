#pragma once
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP, handed to the event loop's thread as a call: a program that is
// told to stop ends its flashers and says what became of each board, rather than die and
// leave a flasher holding a port. The signals are this object's while it lives (one at a
// time); the earlier handling comes back after. A second signal calls again. A signal the
// program was started to ignore (nohup, a shell's background job) stays ignored.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the signals could not be taken (they then keep their earlier handling).
    bool watching() const { return m_watching; }

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_watching = false;
};
