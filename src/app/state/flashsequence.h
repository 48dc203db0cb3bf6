#pragma once
#include "appsettings.h"
#include "commands.h"
#include "serialport.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>


// How far one flash-restart-reconnect got.
struct FlashOutcome {
    enum class Stage {
        // The device answered the key request on the port opened again.
        identified,
        // No flasher to run, or it could not be started: the port went back to the link.
        flasherMissing,
        // The flasher ended badly before it restarted the device.
        flasherFailed,
        // The flasher ended well but never restarted the device.
        notRestarted,
        // The port could not be opened after the restart (openError says why).
        portNotOpened,
        // The device did not answer the key request in time, or its port went away.
        noKeyAnswer,
        // The run was stopped or ended from outside.
        stopped,
    };
    Stage stage = Stage::stopped;
    // What the user is told: the flasher's end message, the port's status or the lost
    // link's reason ("" when identified, or when there is nothing more to say).
    QString reason;
    PortOpenError openError = PortOpenError::none;
    // How the flasher's run ended (notFound until it has).
    flasher::RunEnd flasherEnd = flasher::RunEnd::notFound;
};

Q_DECLARE_METATYPE(FlashOutcome)

// How a caller wants the reconnect after the flasher.
struct FlashOptions {
    // Reconnect only once the flasher has also ended (not as soon as the restart wait is
    // over).
    bool afterFlasherEnded = false;
    // How long the device has to answer after the reconnect; 0 = as long as the link stays
    // open.
    int keyAnswerWaitMs = 0;
};

class DeviceLink;
class Flasher;

// Writes firmware through a flasher on the port of a link, and brings the link back to the
// device once it has restarted: releases the port, runs the flasher, waits after its reset
// line, opens the port again and asks for the key. Each started run ends with one outcome.
// Reset lines of runs started elsewhere on the same flasher bring the reconnect too.
class FlashSequence : public QObject
{
    Q_OBJECT
public:
    using Options = FlashOptions;

    FlashSequence(DeviceLink &link, Flasher &flasher, const AppSettings &settings, QObject *parent = nullptr);

    // Flashes `port` with the flasher's options given here.
    void start(const QString &port, bool erase, const QString &baudRate, Options options = {});
    // The run ends as stopped once the flasher has ended (at once when it is not running);
    // the flasher is not killed mid-write.
    void stop();
    bool running() const { return m_active; }

signals:
    void ended(const FlashOutcome &outcome);

private:
    void deviceReset();
    void restartWaited();
    void flasherEnded(flasher::RunEnd end);
    void reconnect();
    void finish(FlashOutcome::Stage stage, const QString &reason = {});

    DeviceLink &m_link;
    Flasher &m_flasher;
    AppSettings m_settings;
    Options m_options;
    QString m_port;
    bool m_active = false;
    bool m_stopAsked = false;
    bool m_resetSeen = false;
    bool m_restartWaited = false;
    bool m_flasherEnded = false;
    bool m_awaitingKey = false;
    FlashOutcome m_outcome;
    // Owns the timers of the current run; deleting it cancels them.
    QPointer<QObject> m_runTimers;
};
