/*
 * Counts the line's passes into a report away from the window's thread and keeps the latest one
 * for display. A refresh, from the clock or a finished pass, asks the shared registry on its
 * worker when one is set, and otherwise, or when that fails, counts the station log. The answer is
 * queued back to the application's thread, where take() stores it. Only one count runs at a time.
 */
#include "lineyield.h"

#include "deviceregistry.h"
#include "registryworker.h"
#include "sharedregistry.h"
#include "stationbatch.h"
#include "stationlog.h"
#include "stationlogfile.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <utility>

struct LineYield::Counted {
    PassReport report;
    Source source = Source::none;
    QString problem;
};

namespace {

QString utcText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// The log holds this station's passes only: they are all counted, whatever station asked.
LineYield::Counted countLog(const QString &path, const QString &since)
{
    // Runs on a pool or worker thread, so it works from its arguments and touches no member of
    // LineYield.
    LineYield::Counted counted;
    counted.source = LineYield::Source::stationLog;
    const std::vector<PassRecord> passes = readStationLogFile(path, &counted.problem);
    counted.report = passReport(passes, since.toStdString(), registryTimeNow().toStdString(), {});
    return counted;
}

} // namespace

LineYield::LineYield(QObject *parent) : QObject(parent), m_clock(new QTimer(this))
{
    m_clock->setInterval(refreshMs);
    connect(m_clock, &QTimer::timeout, this, &LineYield::refresh);
}

LineYield::~LineYield() = default;

void LineYield::follow(StationBatch *batch)
{
    if (m_batch)
        m_batch->disconnect(this);
    m_batch = batch;
    // The batch logs a pass before it says the pass ended.
    if (batch)
        connect(batch, &StationBatch::passFinished, this, &LineYield::refresh);
}

void LineYield::setLogPath(const QString &path)
{
    m_logPath = path;
}

QString LineYield::logPath() const
{
    // A followed batch's own path wins over the one set here, so the log counted is the one its
    // passes go to.
    if (m_batch)
        return m_batch->logPath();
    return m_logPath.isEmpty() ? stationlog::defaultPath() : m_logPath;
}

void LineYield::setRegistry(const QString &uri, const QString &password, std::unique_ptr<SharedRegistry> client)
{
    m_uri = uri;
    m_password = password;
    m_worker = client ? std::make_unique<RegistryWorker>(std::move(client)) : nullptr;
}

// Takes effect at the next refresh(); a count under way keeps the value it copied.
void LineYield::setSince(const QDateTime &since)
{
    m_since = since;
}

void LineYield::setStation(const QString &station)
{
    m_station = station;
}

void LineYield::setActive(bool active)
{
    if (active == m_clock->isActive())
        return;
    if (!active) {
        m_clock->stop();
        return;
    }
    m_clock->start();
    // The clock first fires after a whole interval, so count once now.
    refresh();
}

void LineYield::refresh()
{
    // Requests during a count merge: three passes ending meanwhile lead to one more count, not
    // three.
    if (m_counting) {
        m_again = true;
        return;
    }
    m_counting = true;
    emit countingChanged();
    // The answer is taken on the window's thread, and only while this object is there.
    const QPointer<LineYield> self(this);
    // The call is queued on the application, not on this object, which may be gone by then; `self`
    // is tested only once back on that thread.
    const auto deliver = [self](const Counted &counted) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                    app, [self, counted] {
                        if (self)
                            self->take(counted);
                    },
                    Qt::QueuedConnection);
    };
    const QString path = logPath();
    const QString since = utcText(m_since);
    if (!m_worker) {
        QThreadPool::globalInstance()->start([deliver, path, since] { deliver(countLog(path, since)); });
        return;
    }
    m_worker->post([deliver, path, since, station = m_station, uri = m_uri,
                    password = m_password](SharedRegistry &registry) {
        QString error;
        std::optional<PassReport> report;
        // A connection that broke is opened again for the next count.
        if (registry.isOpen() || registry.open(uri, password, &error))
            report = registry.report(since, station, &error);
        if (report) {
            deliver({*report, Source::registry, {}});
            return;
        }
        registry.close();
        Counted counted = countLog(path, since);
        // The log's numbers go out with the registry's error, which replaces any problem met
        // reading the log.
        counted.problem = error;
        deliver(counted);
    });
}

void LineYield::take(const Counted &counted)
{
    m_report = counted.report;
    m_source = counted.source;
    m_problem = counted.problem;
    // Must be cleared before the refresh() below, which would otherwise only set m_again and start
    // nothing.
    m_counting = false;
    emit reportChanged();
    if (std::exchange(m_again, false))
        refresh();
    else
        emit countingChanged();
}
