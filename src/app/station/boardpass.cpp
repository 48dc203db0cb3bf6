// One board's pass: each step is the single-device flow's own (the flasher's arguments, the
// restart wait, Connect's key requests, the upload, the registry), run on a state of its own.
#include "boardpass.h"

#include "commands.h"
#include "configstate.h"
#include "flasheroutput.h"
#include "uploadtexts.h"

#include <QDir>
#include <QTimer>

#include <cmath>

namespace {
// Connect asks three times a second apart; without an answer by then the device is taken
// as not connected.
constexpr int keyAnswerWaitMs = 3500;
const QString stoppedText = QStringLiteral("stopped");
const QString noRestartText = QStringLiteral("the flasher ended without restarting the device");

// The board's port went away under the pass (cable pulled, adapter removed): `reason` is the
// system's.
QString portGoneText(const QString &reason)
{
    return QStringLiteral("the board's port went away (%1); check the cable and plug the board in again").arg(reason);
}
} // namespace

BoardPass::BoardPass(const QString &port, PlatformServices services, QObject *parent)
    : QObject(parent), m_port(port), m_services(services)
{
}

BoardPass::~BoardPass() = default;

bool BoardPass::running() const
{
    return m_stage != Stage::idle && m_stage != Stage::done && m_stage != Stage::failed;
}

QString BoardPass::deviceid() const
{
    return m_state ? m_state->deviceid() : QString();
}

QString BoardPass::macaddress() const
{
    return m_state ? m_state->macaddress() : QString();
}

QString BoardPass::devicekey() const
{
    return m_state ? m_state->devicekey() : QString();
}

BoardPass::Stage BoardPass::stageReached() const
{
    return m_stage == Stage::failed ? m_now.failedStage : m_stage;
}

std::optional<QString> BoardPass::notRecorded() const
{
    if (m_now.recorded)
        return std::nullopt;
    return m_now.recordError;
}

void BoardPass::setDuplicateOf(const QString &port)
{
    if (port == m_duplicateOf)
        return;
    m_duplicateOf = port;
    emit duplicateChanged();
}

QString BoardPass::stageText(Stage stage)
{
    switch (stage) {
    case Stage::idle:
        return QStringLiteral("idle");
    case Stage::flashing:
        return QStringLiteral("flashing");
    case Stage::restarting:
        return QStringLiteral("restarting");
    case Stage::identifying:
        return QStringLiteral("identifying");
    case Stage::uploading:
        return QStringLiteral("uploading");
    case Stage::registering:
        return QStringLiteral("registering");
    case Stage::done:
        return QStringLiteral("done");
    case Stage::failed:
        return QStringLiteral("failed");
    }
    return {};
}

bool BoardPass::start(const StationWork &work)
{
    if (running())
        return false;
    ++m_run;
    m_work = work;
    if (m_state) {
        // Its answers may still be on their way: they go with it, unheard.
        disconnect(m_state.get(), nullptr, this, nullptr);
        m_state->closePort();
        m_state.release()->deleteLater();
    }
    m_state = std::make_unique<ConfigState>(m_services);
    m_state->replaceItems(work.items);
    m_state->setNameText(work.name);
    m_state->setIcon(work.icon);
    m_state->setOnlinemode(work.online);
    m_state->useCredentials(work.serverKey, work.password, work.server);
    m_now = {};
    setDuplicateOf(QString());
    emit identityChanged();
    if (m_progress != -1) {
        m_progress = -1;
        emit progressChanged();
    }
    if (work.flash)
        runFlasher();
    else
        identify();
    return true;
}

void BoardPass::stop()
{
    if (!running() || m_now.ended)
        return;
    m_now.stopAsked = true;
    // Killing the flasher mid-write would leave the board without firmware: the pass ends
    // when the flasher has.
    if (!m_now.flasherRunning)
        fail(stoppedText);
}

void BoardPass::interrupt()
{
    if (!running() || m_now.ended)
        return;
    stop();
    if (m_now.flasherRunning && m_endFlasher)
        m_endFlasher();
}

void BoardPass::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged();
}

void BoardPass::runFlasher()
{
    m_progress = 0;
    emit progressChanged();
    setStage(Stage::flashing);
    m_now.flasherRunning = true;
    const int run = m_run;
    m_endFlasher = flasher::runCommand(
        m_services.processes, flasher::commandArguments(m_port, m_work.erase, m_work.baudRate), QDir::currentPath(),
        m_state->settings(), this,
        [this, run](const QString &line) {
            if (run == m_run)
                flasherLineTaken(line);
        },
        [this, run](flasher::RunEnd end) {
            if (run == m_run)
                flasherEnded(static_cast<int>(end));
        });
}

void BoardPass::flasherLineTaken(const QString &line)
{
    m_now.lastFlasherLine = line;
    emit flasherLine(line);
    if (m_now.ended)
        return;
    if (line == flasher::resetLine && !m_now.resetSeen) {
        m_now.resetSeen = true;
        if (m_progress != 100) {
            m_progress = 100;
            emit progressChanged();
        }
        setStage(Stage::restarting);
        // The device restarts into its firmware; it is given time before it is asked.
        const int run = m_run;
        QTimer::singleShot(m_state->settings().flasherResetWaitMs, this, [this, run] {
            if (run != m_run)
                return;
            m_now.restartWaited = true;
            afterRestart();
        });
    } else if (const std::optional<int> progress = flasherProgress(line.toStdString());
               progress && m_stage == Stage::flashing && *progress != m_progress) {
        m_progress = *progress;
        emit progressChanged();
    }
}

void BoardPass::flasherEnded(int endValue)
{
    const auto end = static_cast<flasher::RunEnd>(endValue);
    m_now.flasherRunning = false;
    m_endFlasher = {};
    if (m_now.ended)
        return;
    if (m_now.stopAsked) {
        const bool cutOff = end == flasher::RunEnd::stopped && !m_now.resetSeen;
        return fail(cutOff ? stoppedText + QStringLiteral(": ") + flasher::stoppedMessage : stoppedText);
    }
    if (end == flasher::RunEnd::notFound || end == flasher::RunEnd::notStarted || !m_now.resetSeen) {
        const QString message =
            flasher::endMessage(end, QDir::currentPath(), m_state->settings(), m_now.lastFlasherLine);
        return fail(message.isEmpty() ? noRestartText : message);
    }
    afterRestart();
}

// The port is the flasher's until it has ended, and the device's firmware needs the restart
// wait: both must be over.
void BoardPass::afterRestart()
{
    if (m_now.ended || m_now.flasherRunning || !m_now.restartWaited)
        return;
    if (m_now.stopAsked)
        return fail(stoppedText);
    identify();
}

void BoardPass::identify()
{
    setStage(Stage::identifying);
    ConfigState &state = *m_state;
    state.choosePort(m_port);
    state.connectPort();
    if (state.portStatus() != QStringLiteral("Connected to ") + state.selectedPort()) {
        m_now.openError = state.portOpenError();
        return fail(state.portStatus());
    }
    const int run = m_run;
    // A board pulled before it confirmed fails its pass now, not at the time-out.
    connect(&state, &ConfigState::linkClosed, this, [this, run](const QString &reason) {
        if (run == m_run && !m_now.ended && !m_state->configDone())
            fail(portGoneText(reason));
    });
    connect(&state, &ConfigState::keyReplyTaken, this, [this, run] {
        if (run != m_run)
            return;
        emit identityChanged();
        if (m_now.identified || m_now.ended)
            return;
        m_now.identified = true;
        emit identified();
        if (!m_work.upload)
            return finish(true, flasher::readyText);
        beginUpload();
    });
    QTimer::singleShot(keyAnswerWaitMs, this, [this, run] {
        if (run == m_run && !m_now.identified)
            fail(uploadtext::deviceNotConnected);
    });
}

void BoardPass::beginUpload()
{
    m_now.uploadStarted = true;
    setStage(Stage::uploading);
    ConfigState &state = *m_state;
    const int run = m_run;
    connect(&state, &ConfigState::completionDialog, this, [this, run](const QString &text) {
        if (run == m_run)
            finish(true, text);
    });
    // After a refusal or failed registration the device's own answer is still awaited, so
    // that it is recorded in data.json as the program records it.
    connect(&state, &ConfigState::errorDialog, this, [this, run](const QString &text) {
        if (run != m_run || m_now.ended)
            return;
        m_now.errorText = text;
        // Once the configuration went out, an error is the server's.
        if (!m_state->hash().isEmpty() && m_work.online)
            setStage(Stage::registering);
        if (m_state->hash().isEmpty() || m_state->configDone())
            finish(false, text);
    });
    connect(state.uploadRun(), &Upload::answersChanged, this, [this, run] {
        if (run != m_run || m_now.ended)
            return;
        // The device confirmed; online, the server's answer is what remains.
        if (m_state->configDone() && m_work.online && m_stage == Stage::uploading)
            setStage(Stage::registering);
        if (!m_now.errorText.isEmpty() && m_state->configDone())
            finish(false, m_now.errorText);
    });
    connect(&state, &ConfigState::notice, this, [this, run](const QString &text) {
        if (run == m_run)
            emit notice(text);
    });
    connect(&state, &ConfigState::sharedRegistryUnreachable, this, &BoardPass::sharedRegistryUnreachable);
    connect(&state, &ConfigState::sharedRegistryRefused, this, &BoardPass::sharedRegistryRefused);
    connect(&state, &ConfigState::sharedRegistryIdle, this, &BoardPass::sharedRegistryIdle);
    connect(&state, &ConfigState::deviceRecorded, this, [this, run] {
        if (run == m_run)
            m_now.recorded = true;
    });
    connect(&state, &ConfigState::deviceNotRecorded, this, [this, run](const QString &error) {
        if (run == m_run)
            m_now.recordError = error;
    });
    state.upload();
    const int seconds = static_cast<int>(std::ceil(m_work.timeoutSeconds + 2));
    QTimer::singleShot(seconds * 1000, this, [this, run, seconds] {
        if (run != m_run || m_now.ended)
            return;
        m_now.timedOut = m_now.errorText.isEmpty();
        finish(false, m_now.timedOut ? noConfigDoneText(seconds) : m_now.errorText);
    });
}

QString BoardPass::noConfigDoneText(int seconds)
{
    return QStringLiteral("no \"configdone\" from the device within %1 s; check that the device runs its firmware")
        .arg(seconds);
}

void BoardPass::fail(const QString &reason)
{
    finish(false, reason);
}

// The result is fixed at once; the pass ends once the signal that gave it has run its course
// (the registry is written after some completion dialogs) and a device waiting for another
// program's lock on data.json is recorded or given up.
void BoardPass::finish(bool completed, const QString &result)
{
    if (m_now.ended)
        return;
    m_now.ended = true;
    m_now.completed = completed;
    m_now.result = result;
    if (!completed)
        m_now.failedStage = m_stage;
    const int run = m_run;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run)
            settle();
    });
}

bool BoardPass::sharedRegistryDelivering() const
{
    return m_state && m_state->sharedRegistryDelivering();
}

// Waits for data.json and for the shared registry's record to be kept in the outbox, never
// for the server: the record goes on its way while the next pass runs.
void BoardPass::settle()
{
    if (m_state->recordingPending()) {
        auto *once = new QObject(this);
        const int run = m_run;
        connect(m_state.get(), &ConfigState::recordingSettled, once, [this, once, run] {
            delete once; // and with it this connection
            if (run == m_run)
                settle();
        });
        return;
    }
    m_state->closePort();
    setStage(m_now.completed ? Stage::done : Stage::failed);
    emit finished();
}
