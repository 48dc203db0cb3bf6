/*
 * Keeps one pass per port and gives each its work and log path as it starts. The passes report
 * back through signals: identified compares a device id with those already met, and ended counts
 * the result, appends the log line and then tells the listeners. Both share m_met, where
 * identified makes the entry and ended marks it done. The work has to be set before a start, as
 * setWork refuses it while a pass runs.
 */
#include "stationbatch.h"

#include "stationlog.h"

StationBatch::StationBatch(PlatformServices services, QObject *parent) : QObject(parent), m_services(services) {}

StationBatch::~StationBatch() = default;

bool StationBatch::setWork(const StationWork &work)
{
    if (running())
        return false;
    m_work = work;
    return true;
}

void StationBatch::setLogPath(const QString &path)
{
    m_logPath = path;
}

QString StationBatch::logPath() const
{
    // Unset means the default, worked out anew at each call; a path set to "" stays "" and turns
    // logging off in ended.
    return m_logPath ? *m_logPath : stationlog::defaultPath();
}

BoardPass *StationBatch::addPort(const QString &port)
{
    // Returning the pass at hand keeps its signals connected once, so an ended pass is not counted
    // twice.
    if (BoardPass *existing = pass(port))
        return existing;
    auto *pass = new BoardPass(port, m_services, this);
    connect(pass, &BoardPass::identified, this, [this, pass] { identified(pass); });
    connect(pass, &BoardPass::finished, this, [this, pass] { ended(pass); });
    connect(pass, &BoardPass::stageChanged, this, [this] {
        const bool now = running();
        // Signals only a change of the whole batch: with two passes running, the end of the first
        // emits nothing.
        if (now != m_wasRunning) {
            m_wasRunning = now;
            emit runningChanged();
        }
    });
    m_passes.append(pass);
    emit passesChanged();
    return pass;
}

bool StationBatch::removePort(const QString &port)
{
    BoardPass *gone = pass(port);
    if (!gone || gone->running())
        return false;
    m_passes.removeOne(gone);
    // The ids met outlive the port, so their pointers to the dropped pass are cleared before it is
    // deleted; identified would otherwise follow them.
    for (auto it = m_met.begin(); it != m_met.end(); ++it)
        if (it->pass == gone)
            it->pass = nullptr;
    gone->deleteLater();
    emit passesChanged();
    return true;
}

BoardPass *StationBatch::pass(const QString &port) const
{
    for (BoardPass *pass : m_passes)
        if (pass->port() == port)
            return pass;
    return nullptr;
}

void StationBatch::startAll()
{
    for (BoardPass *pass : m_passes)
        startOne(pass->port());
}

bool StationBatch::startOne(const QString &port)
{
    BoardPass *board = pass(port);
    if (!board || board->running() || board->completed())
        return false;
    // Later starts and retries leave the clock alone, so the rate covers the whole batch.
    if (!m_since.isValid())
        m_since.start();
    board->setLogPath(logPath());
    return board->start(m_work);
}

bool StationBatch::rerun(const QString &port)
{
    BoardPass *board = pass(port);
    if (!board || !board->completed())
        return false;
    board->setLogPath(logPath());
    return board->start(m_work, true);
}

void StationBatch::stop()
{
    for (BoardPass *pass : m_passes)
        pass->stop();
}

void StationBatch::interrupt()
{
    for (BoardPass *pass : m_passes)
        pass->interrupt();
}

void StationBatch::resetCounters()
{
    m_done = 0;
    m_failed = 0;
    m_stopped = 0;
    m_reruns = 0;
    m_reworks = 0;
    m_met.clear();
    m_since.invalidate();
    // Passes still running end in the new batch, and without a clock their boards would give a
    // rate of 0.
    if (running())
        m_since.start();
    emit countersChanged();
}

bool StationBatch::running() const
{
    for (const BoardPass *pass : m_passes)
        if (pass->running())
            return true;
    return false;
}

double StationBatch::boardsPerHour() const
{
    if (m_done == 0 || !m_since.isValid())
        return 0;
    // At least 1 ms, so the division never meets zero; 30 boards in 1,800,000 ms are 0.5 hours, a
    // rate of 60.
    const double hours = double(std::max<qint64>(m_since.elapsed(), 1)) / 3'600'000.0;
    return m_done / hours;
}

// One id on two ports of the batch: the other port's board is still there, done or in its
// pass. A board that was done, taken off and put back (on any port) has its pass on record
// and is rework, not a duplicate; nor is a board that failed and is tried again, or one run
// again on its tile.
void StationBatch::identified(BoardPass *pass)
{
    const QString id = pass->deviceid();
    if (id.isEmpty())
        return;
    const auto it = m_met.find(id);
    if (it == m_met.end()) {
        m_met.insert(id, {pass->port(), pass, false});
        return;
    }
    if (it->pass == pass)
        return;
    // A failed or removed pass no longer stands, so the entry moves to the new pass; a duplicate
    // leaves it with the first port.
    const bool otherStands = it->pass && (it->done || it->pass->running());
    if (otherStands) {
        pass->setDuplicateOf(it->port);
        return;
    }
    *it = {pass->port(), pass, false};
}

void StationBatch::ended(BoardPass *pass)
{
    // Tested first because a re-run can also be completed: a board done and run again once gives
    // one done and one re-run.
    if (pass->isRerun())
        ++m_reruns;
    else if (pass->completed())
        ++m_done;
    else if (pass->stopped())
        ++m_stopped;
    else
        ++m_failed;
    if (pass->rework())
        ++m_reworks;
    const auto it = m_met.find(pass->deviceid());
    if (it != m_met.end() && it->pass == pass && !pass->duplicate())
        it->done = pass->completed();
    const QString path = logPath();
    if (!path.isEmpty()) {
        QString error;
        if (stationlog::append(path, pass->passRecord(), &error)) {
            m_logError.clear();
        } else {
            m_logError = error;
            emit logFailed(error);
        }
    }
    // Sent after counting and logging, so that listeners find both up to date; a listener that
    // starts another pass at once holds back allFinished.
    emit countersChanged();
    emit passFinished(pass);
    if (!running())
        emit allFinished();
}
