// Flash, wait for the device's restart, connect again and identify it.
#include "flashsequence.h"

#include "devicelink.h"
#include "flasher.h"

#include <QTimer>

FlashSequence::FlashSequence(DeviceLink &link, Flasher &flasher, const AppSettings &settings, QObject *parent)
    : QObject(parent), m_link(link), m_flasher(flasher), m_settings(settings)
{
    connect(&m_flasher, &Flasher::deviceReset, this, &FlashSequence::deviceReset);
    connect(&m_flasher, &Flasher::finished, this, &FlashSequence::flasherEnded);
    connect(&m_link, &DeviceLink::keyReplyTaken, this, [this] {
        if (m_awaitingKey)
            finish(FlashOutcome::Stage::identified);
    });
    connect(&m_link, &DeviceLink::linkClosed, this, [this](const QString &reason) {
        if (m_awaitingKey)
            finish(FlashOutcome::Stage::noKeyAnswer, reason);
    });
}

void FlashSequence::start(const QString &port, bool erase, const QString &baudRate, Options options)
{
    delete m_runTimers;
    m_runTimers = new QObject(this);
    m_options = options;
    m_port = port;
    m_active = true;
    m_stopAsked = m_resetSeen = m_restartWaited = m_flasherEnded = m_awaitingKey = false;
    m_outcome = {};
    // Without a flasher nothing would use the port: the link stays, and the run only
    // explains what is missing.
    if (m_flasher.found())
        m_link.releasePort();
    m_flasher.run(port, erase, baudRate);
}

void FlashSequence::stop()
{
    if (!m_active)
        return;
    m_stopAsked = true;
    if (!m_flasher.flasherRunning())
        finish(FlashOutcome::Stage::stopped);
}

void FlashSequence::deviceReset()
{
    m_resetSeen = true;
    // The device restarts into its firmware; give it time before asking for its key.
    m_flasher.setDeviceRestarting(true);
    QTimer::singleShot(m_settings.flasherResetWaitMs, this, [this] { restartWaited(); });
}

void FlashSequence::restartWaited()
{
    m_flasher.setDeviceRestarting(false);
    m_restartWaited = true;
    m_flasher.setText(flasher::readyText);
    // A stopped run does not take the device back.
    if (m_stopAsked) {
        if (!m_flasher.flasherRunning())
            finish(FlashOutcome::Stage::stopped);
        return;
    }
    if (!m_active || !m_options.afterFlasherEnded || m_flasherEnded)
        reconnect();
}

void FlashSequence::flasherEnded(flasher::RunEnd end)
{
    // A run that never touched the device gives the port back (also one started elsewhere
    // on this flasher), unless another run or the restart still has it.
    if (!Flasher::ran(end) && !m_flasher.flasherHasPort())
        m_link.takeBackPort();
    if (!m_active)
        return;
    m_flasherEnded = true;
    m_outcome.flasherEnd = end;
    const QString message = m_flasher.endMessage(end);
    if (!Flasher::ran(end))
        return finish(FlashOutcome::Stage::flasherMissing, message);
    // A reset seen means the board was written: only a stop asked for ends the run then.
    if (m_stopAsked || (end == flasher::RunEnd::stopped && !m_resetSeen))
        return finish(FlashOutcome::Stage::stopped, m_resetSeen ? QString() : message);
    if (!m_resetSeen) {
        return finish(end == flasher::RunEnd::done ? FlashOutcome::Stage::notRestarted
                                                   : FlashOutcome::Stage::flasherFailed,
                      message);
    }
    if (m_options.afterFlasherEnded && m_restartWaited && !m_awaitingKey)
        reconnect();
}

void FlashSequence::reconnect()
{
    if (m_port.isEmpty() || !m_active)
        m_link.connectPort();
    else
        m_link.connectTo(m_port);
    if (!m_active)
        return;
    if (!m_link.linkOpen()) {
        m_outcome.openError = m_link.portOpenError();
        return finish(FlashOutcome::Stage::portNotOpened, m_link.portStatus());
    }
    m_awaitingKey = true;
    if (m_options.keyAnswerWaitMs > 0)
        QTimer::singleShot(m_options.keyAnswerWaitMs, m_runTimers.data(), [this] {
            if (m_awaitingKey)
                finish(FlashOutcome::Stage::noKeyAnswer);
        });
}

void FlashSequence::finish(FlashOutcome::Stage stage, const QString &reason)
{
    if (!m_active)
        return;
    m_active = false;
    m_awaitingKey = false;
    m_outcome.stage = stage;
    m_outcome.reason = reason;
    emit ended(m_outcome);
}
