// One board's pass: each step is the single-device flow's own part (the flasher and its
// restart-reconnect sequence, Connect's key requests, the upload, the registry), run on parts
// of its own.
#include "boardpass.h"

#include "deviceregistry.h"
#include "devicelink.h"
#include "earlierlookup.h"
#include "flasher.h"
#include "flashsequence.h"
#include "linetexts.h"
#include "sharedregistrylink.h"
#include "stationlog.h"
#include "upload.h"
#include "uploadreport.h"
#include "uploadtexts.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace {
// Connect asks three times a second apart; without an answer by then the device is taken
// as not connected.
constexpr int keyAnswerWaitMs = 3500;
// What the line knew of a board is worth a short wait, not a stalled line: a registry that
// does not answer by then is taken as away.
constexpr int earlierWaitSeconds = 5;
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

// The parts go with the pass: what they tell while they end is no longer heard.
BoardPass::~BoardPass()
{
    stopHearingParts();
}

bool BoardPass::running() const
{
    return m_stage != Stage::idle && m_stage != Stage::done && m_stage != Stage::failed;
}

QString BoardPass::deviceid() const
{
    return m_link ? m_link->deviceid() : QString();
}

QString BoardPass::macaddress() const
{
    return m_link ? m_link->macaddress() : QString();
}

QString BoardPass::devicekey() const
{
    return m_link ? m_link->devicekey() : QString();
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

BoardPass::Left BoardPass::left() const
{
    if (m_upload && m_now.uploadStarted && m_upload->configDone())
        return Left::configuration;
    if (m_now.resetSeen)
        return Left::firmware;
    return m_now.flasherWrote ? Left::halfFlashed : Left::nothing;
}

QString BoardPass::leftText() const
{
    switch (left()) {
    case Left::nothing: return linetext::leftUnconfigured;
    case Left::halfFlashed: return linetext::leftHalfFlashed;
    case Left::firmware: return linetext::leftFlashed;
    case Left::configuration: return linetext::leftUnregistered;
    }
    return {};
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

bool BoardPass::start(const StationWork &work, bool rerun)
{
    if (running())
        return false;
    ++m_run;
    m_work = work;
    dropParts();
    makeParts();
    m_now = {};
    m_now.rerun = rerun;
    setDuplicateOf(QString());
    if (m_earlier != EarlierPasses()) {
        m_earlier = {};
        emit earlierChanged();
    }
    lookUpAdapter();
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

// The installation's settings as they are now: where the flasher is, how long the device
// restarts, where data.json and the shared registry are.
void BoardPass::makeParts()
{
    const AppSettings settings = AppSettings::load(m_services.preferences);
    m_station = settings.stationName;
    m_parts = new QObject(this);
    m_link = new DeviceLink(m_services, settings, m_parts);
    m_flasher = new Flasher(m_services, settings, Flasher::Output::own, m_parts);
    m_sequence = new FlashSequence(*m_link, *m_flasher, settings, m_parts);
    DeviceLink *link = m_link;
    m_upload = new Upload(m_services, settings, [link](const QString &text) { link->send(text); }, m_parts);

    connect(m_flasher, &Flasher::lineWritten, this, &BoardPass::flasherLineTaken);
    connect(m_flasher, &Flasher::progressChanged, this, &BoardPass::flasherProgressTaken);
    connect(m_flasher, &Flasher::deviceReset, this, &BoardPass::deviceReset);
    connect(m_sequence, &FlashSequence::ended, this, &BoardPass::flashEnded);
    // The sequence reconnects on its own: once the port is open again the pass identifies.
    // A port that does not open leaves the board where it was lost: restarting.
    connect(m_link, &DeviceLink::portStateChanged, this, [this] {
        const bool afterFlasher = m_stage == Stage::flashing || m_stage == Stage::restarting;
        if (!m_now.ended && afterFlasher && m_link->linkOpen())
            setStage(Stage::identifying);
    });
    connect(m_link, &DeviceLink::keyReplyTaken, this, &BoardPass::keyAnswered);
    connect(m_link, &DeviceLink::linkClosed, this, &BoardPass::linkLost);
    // What the link tells once the upload runs concerns it (the port in use, the device gone).
    connect(m_link, &DeviceLink::notice, this, [this](const QString &text) {
        if (m_now.uploadStarted)
            emit notice(text);
    });
    // An answer of an upload to the device on an earlier link cannot complete this one.
    connect(m_link, &DeviceLink::connecting, m_upload, &Upload::forgetAnswers);
    connect(m_link, &DeviceLink::configDoneReceived, m_upload, &Upload::deviceConfigDone);

    connect(m_upload, &Upload::finished, this, &BoardPass::uploadEnded);
    connect(m_upload, &Upload::answersChanged, this, &BoardPass::answersChanged);
    connect(m_upload, &Upload::sending, this, [this](const QString &hash) { m_now.hash = hash; });
    uploadreport::forwardNotices(*m_upload, this, [this](const QString &text) { emit notice(text); });
    connect(m_upload, &Upload::sharedRegistryUnreachable, this, &BoardPass::sharedRegistryUnreachable);
    connect(m_upload, &Upload::sharedRegistryRefused, this, &BoardPass::sharedRegistryRefused);
    connect(m_upload, &Upload::sharedRegistryIdle, this, &BoardPass::sharedRegistryIdle);
    connect(m_upload, &Upload::deviceRecorded, this, [this] { m_now.recorded = true; });
    connect(m_upload, &Upload::deviceNotRecorded, this,
            [this](Upload::NotRecorded why, const QString &, const QString &error) {
                m_now.recordError = uploadreport::notRecordedReason(why, error);
            });
}

// The previous start's parts: their answers may still be on their way, and go with them
// unheard.
void BoardPass::dropParts()
{
    if (!m_parts)
        return;
    stopHearingParts();
    m_link->closePort();
    m_parts->deleteLater();
    m_parts = nullptr;
}

void BoardPass::stopHearingParts()
{
    if (!m_parts)
        return;
    for (QObject *part : m_parts->children())
        disconnect(part, nullptr, this, nullptr);
}

void BoardPass::stop()
{
    if (!running() || m_now.ended)
        return;
    m_now.stopAsked = true;
    // Killing the flasher mid-write would leave the board without firmware: the sequence
    // ends, and the pass with it, when the flasher has.
    m_sequence->stop();
    if (!m_flasher->flasherRunning())
        endStopped(leftText());
}

void BoardPass::interrupt()
{
    if (!running() || m_now.ended)
        return;
    stop();
    if (m_flasher->flasherRunning())
        m_flasher->endFlashers();
}

void BoardPass::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    addStageTime();
    m_stage = stage;
    m_stageClock.start();
    emit stageChanged();
}

void BoardPass::addStageTime()
{
    if (!running() || !m_stageClock.isValid())
        return;
    auto &durations = m_now.durations;
    auto it = std::find_if(durations.begin(), durations.end(), [this](const auto &d) { return d.first == m_stage; });
    if (it == durations.end())
        it = durations.insert(durations.end(), {m_stage, 0});
    it->second += m_stageClock.elapsed();
}

void BoardPass::setLogPath(const QString &path)
{
    m_logPath = path;
}

// The adapter is the board's (its USB bridge), so each start looks again.
void BoardPass::lookUpAdapter()
{
    m_adapter.clear();
    if (!m_services.serial)
        return;
    m_services.serial->listPorts(m_parts, [this](const PortListing &listing) {
        const auto id = listing.usbIds.constFind(m_port);
        if (id == listing.usbIds.constEnd())
            return;
        m_adapter = QStringLiteral("%1:%2").arg(id->vendor, 4, 16, QLatin1Char('0')).arg(id->product, 4, 16, QLatin1Char('0'));
        emit identityChanged();
    });
}

// The flasher's run, the restart wait and the reconnect are the sequence's; the device has
// a while to answer on the port opened again.
void BoardPass::runFlasher()
{
    m_progress = 0;
    emit progressChanged();
    setStage(Stage::flashing);
    FlashOptions options;
    options.afterFlasherEnded = true;
    options.keyAnswerWaitMs = keyAnswerWaitMs;
    m_sequence->start(m_port, m_work.erase, m_work.baudRate, options);
}

void BoardPass::flasherLineTaken(const QString &line)
{
    emit flasherLine(line);
}

void BoardPass::flasherProgressTaken()
{
    const int progress = m_flasher->flasherProgress();
    if (m_now.ended || m_stage != Stage::flashing || progress < 0 || progress == m_progress)
        return;
    m_now.flasherWrote = true;
    m_progress = progress;
    emit progressChanged();
}

void BoardPass::deviceReset()
{
    if (m_now.ended || m_now.resetSeen)
        return;
    m_now.resetSeen = true;
    if (m_progress != 100) {
        m_progress = 100;
        emit progressChanged();
    }
    setStage(Stage::restarting);
}

void BoardPass::flashEnded(const FlashOutcome &outcome)
{
    if (m_now.ended)
        return;
    using FlashStage = FlashOutcome::Stage;
    switch (outcome.stage) {
    case FlashStage::identified:
        return;  // the key reply itself goes on with the pass
    case FlashStage::stopped:
        if (m_now.stopAsked) {
            const bool cutOff = outcome.flasherEnd == flasher::RunEnd::stopped && !m_now.resetSeen;
            return endStopped(cutOff ? flasher::stoppedMessage : leftText());
        }
        break;
    case FlashStage::portNotOpened:
        m_now.openError = outcome.openError;
        if (outcome.openError == PortOpenError::notFound)
            return lostBoard(outcome.reason);
        return fail(outcome.reason);
    case FlashStage::noKeyAnswer:
        if (!outcome.reason.isEmpty())
            return lostBoard(portGoneText(outcome.reason));
        return fail(uploadtext::deviceNotConnected);
    case FlashStage::flasherFailed:
        // A flasher fails when its board is pulled: the port's device file went with it.
        if (portFileGone())
            return lostBoard(outcome.reason);
        break;
    case FlashStage::flasherMissing:
    case FlashStage::notRestarted:
        break;
    }
    fail(outcome.reason.isEmpty() ? noRestartText : outcome.reason);
}

bool BoardPass::portFileGone() const
{
    const QFileInfo file(m_port);
    return file.isAbsolute() && !file.exists();
}

// Without flashing, the pass connects as Connect does.
void BoardPass::identify()
{
    setStage(Stage::identifying);
    m_link->connectTo(m_port);
    if (!m_link->linkOpen()) {
        m_now.openError = m_link->portOpenError();
        if (m_now.openError == PortOpenError::notFound)
            return lostBoard(m_link->portStatus());
        return fail(m_link->portStatus());
    }
    const int run = m_run;
    QTimer::singleShot(keyAnswerWaitMs, this, [this, run] {
        if (run == m_run && !m_now.identified)
            fail(uploadtext::deviceNotConnected);
    });
}

void BoardPass::keyAnswered()
{
    emit identityChanged();
    if (m_now.identified || m_now.ended)
        return;
    m_now.identified = true;
    emit identified();
    if (!m_work.upload)
        return finish(Ending::done, flasher::readyText);
    lookUpEarlier();
}

bool BoardPass::onRecord() const
{
    return m_work.upload && !(m_logPath && m_logPath->isEmpty());
}

// Before anything is sent: a board whose id another board holds must not be recorded over
// it. The answer, or the end of the wait, goes on with the pass; whichever comes first.
void BoardPass::lookUpEarlier()
{
    const QString id = deviceid();
    if (!onRecord() || id.isEmpty())
        return beginUpload();
    const int run = m_run;
    const auto answer = [this, run](const EarlierFound &found) {
        if (run == m_run)
            earlierFound(found);
    };
    if (SharedRegistryLink *registry = m_upload->sharedRegistry()) {
        registry->lookUpEarlier(id, m_parts, [answer](const std::optional<EarlierPasses> &earlier, const QString &error) {
            answer(earlier ? EarlierFound{*earlier, QString()} : EarlierFound{{}, error});
        });
    } else {
        new StationFilesLookup(m_logPath.value_or(stationlog::defaultPath()), deviceRegistryPath(), id, answer, m_parts);
    }
    QTimer::singleShot(earlierWaitSeconds * 1000, m_parts,
                       [answer] { answer({{}, linetext::earlierNoAnswer(earlierWaitSeconds)}); });
}

void BoardPass::earlierFound(const EarlierFound &found)
{
    if (m_now.ended || std::exchange(m_now.earlierLooked, true))
        return;
    m_earlier = found.earlier;
    m_now.earlierUnknown = found.unknown;
    emit earlierChanged();
    if (conflict())
        return fail(conflictText());
    beginUpload();
}

// A board pulled before it confirmed fails its pass now, not at the time-out; one pulled
// after it confirmed leaves the server's answer without its device.
void BoardPass::linkLost(const QString &reason)
{
    if (m_now.ended)
        return;
    if (!m_upload->configDone())
        return lostBoard(portGoneText(reason));
    if (m_upload->loadingShown())
        uploadFailed(uploadtext::deviceNotConnected);
}

void BoardPass::beginUpload()
{
    m_now.uploadStarted = true;
    setStage(Stage::uploading);
    m_upload->start({m_work.items, m_link->ctype(), m_link->deviceid(), m_link->devicekey(),
                     m_link->deviceConnected() && m_link->linkOpen(), m_work.online, m_work.serverKey,
                     m_work.password, m_work.server, m_work.name, m_work.icon});
    const int seconds = static_cast<int>(std::ceil(m_work.timeoutSeconds + 2));
    const int run = m_run;
    QTimer::singleShot(seconds * 1000, this, [this, run, seconds] {
        if (run != m_run || m_now.ended)
            return;
        m_now.timedOut = m_now.errorText.isEmpty();
        fail(m_now.timedOut ? noConfigDoneText(seconds) : m_now.errorText);
    });
}

void BoardPass::uploadEnded(const UploadOutcome &outcome)
{
    if (outcome.result == UploadOutcome::Result::serverSettingUnusable)
        emit notice(uploadtext::serverSettingUnusable(outcome.reason));
    if (outcome.completed())
        finish(Ending::done, uploadreport::completionText(outcome));
    else
        uploadFailed(uploadreport::errorText(outcome));
}

// After a refusal or failed registration the device's own answer is still awaited, so that
// it is recorded in data.json as the program records it.
void BoardPass::uploadFailed(const QString &text)
{
    if (m_now.ended)
        return;
    m_now.errorText = text;
    // Once the configuration went out, an error is the server's.
    if (!m_now.hash.isEmpty() && m_work.online)
        setStage(Stage::registering);
    if (m_now.hash.isEmpty() || m_upload->configDone())
        fail(text);
}

void BoardPass::answersChanged()
{
    if (m_now.ended)
        return;
    // The device confirmed; online, the server's answer is what remains.
    if (m_upload->configDone() && m_work.online && m_stage == Stage::uploading)
        setStage(Stage::registering);
    if (!m_now.errorText.isEmpty() && m_upload->configDone())
        fail(m_now.errorText);
}

QString BoardPass::noConfigDoneText(int seconds)
{
    return QStringLiteral("no \"configdone\" from the device within %1 s; check that the device runs its firmware")
        .arg(seconds);
}

void BoardPass::fail(const QString &reason)
{
    finish(Ending::failed, reason);
}

// The board's port went away under the pass (cable pulled, board taken off the hub).
void BoardPass::lostBoard(const QString &reason)
{
    finish(Ending::boardRemoved, reason);
}

// Stop asked for it: `what` says what the board holds, or that the flasher was cut off.
void BoardPass::endStopped(const QString &what)
{
    finish(Ending::stopped, what);
}

// The result is fixed at once; the pass ends once the signal that gave it has run its course
// (the registry is written after some completions) and a device waiting for another
// program's lock on data.json is recorded or given up.
void BoardPass::finish(Ending ending, const QString &result)
{
    if (m_now.ended)
        return;
    m_now.ended = true;
    m_now.ending = ending;
    m_now.result = result;
    if (ending != Ending::done)
        m_now.failedStage = m_stage;
    const int run = m_run;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run)
            settle();
    });
}

bool BoardPass::sharedRegistryDelivering() const
{
    return m_upload && m_upload->sharedRegistryDelivering();
}

// Waits for data.json and for the shared registry's record to be kept in the outbox, never
// for the server: the record goes on its way while the next pass runs.
void BoardPass::settle()
{
    if (m_upload->recordingPending()) {
        auto *once = new QObject(this);
        const int run = m_run;
        connect(m_upload, &Upload::recordingSettled, once, [this, once, run] {
            delete once; // and with it this connection
            if (run == m_run)
                settle();
        });
        return;
    }
    m_link->closePort();
    m_now.endedAt = registryTimeNow();
    setStage(m_now.ending == Ending::done ? Stage::done : Stage::failed);
    // Kept in the outbox and sent from the link's threads: the next board never waits on it.
    if (onRecord())
        if (SharedRegistryLink *registry = m_upload->sharedRegistry()) {
            SharedRecord record;
            record.pass = passRecord();
            registry->record(record);
        }
    emit finished();
}

QString BoardPass::conflictText() const
{
    return conflict() ? linetext::conflict(deviceid(), QString::fromStdString(m_earlier.heldMac)) : QString();
}

PassRecord BoardPass::passRecord() const
{
    const auto text = [](const QString &value) { return value.toStdString(); };
    PassRecord pass;
    pass.recordedAt = text(m_now.endedAt);
    pass.station = text(m_station);
    pass.operatorName = text(m_work.operatorName);
    pass.port = text(m_port);
    pass.adapter = text(m_adapter);
    pass.deviceId = text(deviceid());
    pass.mac = text(macaddress());
    pass.recipe = text(m_work.recipe);
    pass.result = completed() ? "done" : stopped() ? "stopped" : "failed";
    pass.stage = text(stageText(stageReached()));
    pass.reason = text(reasonText());
    nlohmann::ordered_json durations = nlohmann::ordered_json::object();
    for (const auto &[stage, ms] : m_now.durations)
        durations[text(stageText(stage))] = ms;
    pass.durations = durations.dump();
    return pass;
}

// Why the pass ended as it did, and what else the technician must know: rework first, as the
// line reads it at a glance.
QString BoardPass::reasonText() const
{
    QStringList reasons;
    if (rework())
        reasons << QString::fromStdString(reworkText(m_earlier));
    if (!m_now.earlierUnknown.isEmpty())
        reasons << linetext::earlierUnknown(m_now.earlierUnknown);
    if (isRerun())
        reasons << linetext::rerun;
    if (boardRemoved())
        reasons << linetext::boardRemoved(stageText(failedStage()), leftText());
    if (!completed())
        reasons << result();
    if (duplicate())
        reasons << linetext::metBefore(duplicateOf());
    if (const auto why = notRecorded())
        reasons << linetext::notRecorded(*why);
    return reasons.join(QStringLiteral("; "));
}
