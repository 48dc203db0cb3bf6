#pragma once
#include "boardpass.h"
#include "platformservices.h"
#include "stationwork.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The boards of a production line: one pass per port, any number running at once on the
// same work. Counts what is done, failed, stopped, run again and reworked, flags a device id
// on two ports of one batch, and appends each ended pass to the station log. A board done is
// counted once: it runs again only when asked for by name (rerun), and is counted as a re-run
// then.
class StationBatch : public QObject
{
    Q_OBJECT

public:
    explicit StationBatch(PlatformServices services, QObject *parent = nullptr);
    ~StationBatch() override;

    // The work the next passes get; while a pass runs it stays as it is (false).
    bool setWork(const StationWork &work);
    const StationWork &work() const { return m_work; }
    // Where ended passes are logged; "" logs nothing. Default: station-log.csv in the
    // working directory at the time of the call that logs.
    void setLogPath(const QString &path);
    QString logPath() const;

    // The pass of `port`, made when there is none.
    BoardPass *addPort(const QString &port);
    // A port whose pass does not run is dropped (a board gone for good).
    bool removePort(const QString &port);
    BoardPass *pass(const QString &port) const;
    QList<BoardPass *> passes() const { return m_passes; }

    // Starts every pass that waits: neither running nor done.
    void startAll();
    // Starts (or retries) the pass of one port, unless it runs or is done.
    bool startOne(const QString &port);
    // Runs the pass of a port whose board is done again.
    bool rerun(const QString &port);
    // Stops every running pass (a running flasher is waited for).
    void stop();
    // Stops every running pass and ends their flashers (the program is being interrupted).
    void interrupt();
    // A new batch: counters, rate and the ids met start again.
    void resetCounters();

    bool running() const;
    // Each ended pass counts once: a re-run as a re-run only, whatever its end.
    int doneCount() const { return m_done; }
    int failedCount() const { return m_failed; }
    int stoppedCount() const { return m_stopped; }
    int rerunCount() const { return m_reruns; }
    // Ended passes of boards the line had met before (their earlier passes on record), of
    // any end; each is also counted above.
    int reworkCount() const { return m_reworks; }
    // Boards done per hour since the batch's first start (0 before the first is done).
    double boardsPerHour() const;
    // Why the last log line could not be written ("" when it was).
    QString logError() const { return m_logError; }

signals:
    void passesChanged();
    void countersChanged();
    void runningChanged();
    // A pass ended and is counted and logged.
    void passFinished(BoardPass *pass);
    // The last running pass ended.
    void allFinished();
    void logFailed(const QString &error);

private:
    void identified(BoardPass *pass);
    void ended(BoardPass *pass);

    PlatformServices m_services;
    StationWork m_work;
    QList<BoardPass *> m_passes;
    // Each device id met in this batch: the port of the pass that met it first, and whether
    // that pass was done (a failed board retried on its own port is no duplicate).
    struct Met {
        QString port;
        BoardPass *pass = nullptr;
        bool done = false;
    };
    QHash<QString, Met> m_met;
    int m_done = 0;
    int m_failed = 0;
    int m_stopped = 0;
    int m_reruns = 0;
    int m_reworks = 0;
    QElapsedTimer m_since;
    std::optional<QString> m_logPath;
    QString m_logError;
    bool m_wasRunning = false;
};
