#pragma once
#include "passrecord.h"
#include "platformservices.h"
#include "serialport.h"
#include "stationwork.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class DeviceLink;
class Flasher;
class FlashSequence;
class Upload;
struct EarlierFound;
struct FlashOutcome;
struct UploadOutcome;

// One board's pass on one port: flash (when asked), wait for the restart, reconnect,
// identify, upload, register (online) and record in data.json, with the parts the
// single-device flow runs each step with. Each start has parts of its own (link, flasher,
// upload), so the main screen's and the other passes' are never touched; a failure ends
// this pass only.
class BoardPass : public QObject
{
    Q_OBJECT

public:
    enum class Stage { idle, flashing, restarting, identifying, uploading, registering, done, failed };
    Q_ENUM(Stage)
    // How a pass ended: a pass that did not complete failed, was stopped, or lost its board.
    enum class Ending { none, done, failed, stopped, boardRemoved };
    Q_ENUM(Ending)
    // What the board holds after a pass that did not complete.
    enum class Left { nothing, halfFlashed, firmware, configuration };
    Q_ENUM(Left)

    BoardPass(const QString &port, PlatformServices services, QObject *parent = nullptr);
    ~BoardPass() override;

    // Starts a pass with `work`; a pass that runs is left alone (false). A re-run is a board
    // done before, run again on purpose.
    bool start(const StationWork &work, bool rerun = false);
    // The station log the station's passes go to, read back for a board's earlier passes when
    // no shared registry is set (default: station-log.csv in the working directory). "" for
    // a pass that is no station's (upload, flash): it looks nothing up and goes on no record.
    // Taken at the next start.
    void setLogPath(const QString &path);
    // Ends the pass as stopped. A flasher that is writing the board is never killed: the
    // pass ends once it has ended.
    void stop();
    // Ends the pass as stopped now, and a running flasher with it (the program is being
    // interrupted); the pass ends once the flasher has.
    void interrupt();

    QString port() const { return m_port; }
    Stage stage() const { return m_stage; }
    bool running() const;
    // The flasher's write progress, 0 to 100 while flashing (-1 before its first line).
    int progress() const { return m_progress; }
    QString deviceid() const;
    QString macaddress() const;
    QString devicekey() const;
    // The port's USB adapter, "vendor:product" in hex ("10c4:ea60"); "" while unknown or not
    // on USB.
    QString adapter() const { return m_adapter; }
    // The completion text ("Ready For Config" for a pass that does not upload), why the pass
    // failed, or, stopped, what the board holds.
    QString result() const { return m_now.result; }
    // How the pass ended (none while it runs or before it ran).
    Ending ending() const { return m_now.ending; }
    bool stopped() const { return m_now.ending == Ending::stopped; }
    bool boardRemoved() const { return m_now.ending == Ending::boardRemoved; }
    bool isRerun() const { return m_now.rerun; }
    // What the board holds now, and the same in words ("flashed, not configured").
    Left left() const;
    QString leftText() const;
    // The stage the pass was in when it failed or stopped (idle when it completed).
    Stage failedStage() const { return m_now.failedStage; }
    // The stage the pass got to: done, or the stage it failed in.
    Stage stageReached() const;
    // The upload completed (the device confirmed and, online, the server registered it).
    bool completed() const { return m_stage == Stage::done; }
    // The device did not confirm the upload in time (result() says so).
    bool timedOut() const { return m_now.timedOut; }
    static QString noConfigDoneText(int seconds);
    // data.json holds the device (one recording of it landed).
    bool recorded() const { return m_now.recorded; }
    // Why data.json does not hold the device, when a recording failed and none landed.
    std::optional<QString> notRecorded() const;
    // The device's record is still on its way to the shared registry (it is in the outbox
    // from before the pass ended).
    bool sharedRegistryDelivering() const;
    // Why the port could not be opened, when the pass failed at that.
    PortOpenError openError() const { return m_now.openError; }
    // The same device id was met before in this batch, on the port `duplicateOf`.
    bool duplicate() const { return !m_duplicateOf.isEmpty(); }
    QString duplicateOf() const { return m_duplicateOf; }
    void setDuplicateOf(const QString &port);

    // What the line knew of the board before this pass, once it is identified and looked up:
    // a board with passes on record is rework; its id held for another MAC is a conflict (not
    // rework: the passes are the other board's), and such a pass fails before anything is
    // sent, so it is never recorded over the other board.
    const EarlierPasses &earlier() const { return m_earlier; }
    bool conflict() const { return isConflict(m_earlier, macaddress().toStdString()); }
    bool rework() const { return m_earlier.count > 0 && !conflict(); }
    // The words of a conflict ("" without one).
    QString conflictText() const;
    // Why what the line knew could not be (wholly) looked up; "" when it was. The pass went on.
    QString earlierUnknown() const { return m_now.earlierUnknown; }

    // The pass as the line keeps it, once it ended: the station log's line and, with a shared
    // registry, the record in its `passes`.
    PassRecord passRecord() const;

    static QString stageText(Stage stage);
    QString stageName() const { return stageText(m_stage); }
    QString failedStageName() const { return stageText(m_now.failedStage); }

signals:
    void stageChanged();
    void progressChanged();
    void identityChanged();
    void duplicateChanged();
    // earlier() was looked up.
    void earlierChanged();
    // A notice of the upload (a server setting that cannot be used, a registry moved aside).
    void notice(const QString &text);
    // The shared registry could not be reached; the device waits in the outbox.
    void sharedRegistryUnreachable(const QString &error);
    // The shared registry refused the device's record, set aside beside the outbox.
    void sharedRegistryRefused(const QString &notice);
    // The device's record went to the shared registry or waits in the outbox.
    void sharedRegistryIdle();
    // Every line the flasher writes.
    void flasherLine(const QString &line);
    // The device answered with its key (once per pass; deviceid and the rest are set).
    void identified();
    // The pass ended (done or failed) and its device is recorded or given up.
    void finished();

private:
    void makeParts();
    void dropParts();
    void stopHearingParts();
    void setStage(Stage stage);
    void runFlasher();
    void flasherLineTaken(const QString &line);
    void flasherProgressTaken();
    void deviceReset();
    void flashEnded(const FlashOutcome &outcome);
    // The port is a device file (a path) that is there no more.
    bool portFileGone() const;
    void identify();
    void keyAnswered();
    bool onRecord() const;
    void lookUpEarlier();
    void earlierFound(const EarlierFound &found);
    void lookUpAdapter();
    void addStageTime();
    QString reasonText() const;
    void linkLost(const QString &reason);
    void beginUpload();
    void uploadEnded(const UploadOutcome &outcome);
    void uploadFailed(const QString &text);
    void answersChanged();
    void fail(const QString &reason);
    void lostBoard(const QString &reason);
    void endStopped(const QString &what);
    void finish(Ending ending, const QString &result);
    void settle();

    QString m_port;
    PlatformServices m_services;
    StationWork m_work;
    // The parts of the current start, children of m_parts: a new start drops them, and with
    // them the answers still on their way.
    QObject *m_parts = nullptr;
    DeviceLink *m_link = nullptr;
    Flasher *m_flasher = nullptr;
    FlashSequence *m_sequence = nullptr;
    Upload *m_upload = nullptr;
    Stage m_stage = Stage::idle;
    int m_progress = -1;
    QString m_duplicateOf;
    EarlierPasses m_earlier;
    std::optional<QString> m_logPath;
    QString m_adapter;
    QString m_station;            // settings/stationName at the start
    // Since the current stage began (monotonic).
    QElapsedTimer m_stageClock;
    // What one start has seen so far; each start begins from a fresh one.
    struct RunState {
        Stage failedStage = Stage::idle;
        Ending ending = Ending::none;
        QString result;
        PortOpenError openError = PortOpenError::none;
        bool recorded = false;
        std::optional<QString> recordError;
        QString errorText;        // a refusal seen while the device's answer is awaited
        QString hash;             // of the configuration sent ("" before one went out)
        bool resetSeen = false;
        bool flasherWrote = false; // the flasher told of its writing
        bool stopAsked = false;
        bool rerun = false;
        bool identified = false;
        bool uploadStarted = false;
        bool timedOut = false;
        bool ended = false;       // the result is fixed
        bool earlierLooked = false;
        QString earlierUnknown;
        // Milliseconds in each running stage, in the order they ran.
        std::vector<std::pair<Stage, qint64>> durations;
        QString endedAt;          // UTC, as the registry writes times
    };
    RunState m_now;
    int m_run = 0;                // each start's number: late timers of an earlier run are dropped
};
