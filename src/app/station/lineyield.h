#pragma once
#include "passreport.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class RegistryWorker;
class SharedRegistry;
class StationBatch;
class QTimer;

// The line's yield over a shift, for the Production line: a PassReport counted away from the
// window's thread, by the line's shared registry when one is set, else from the station's own
// log; while the registry cannot be reached, from the log too, and `problem` says why. It is
// counted again as a pass of the followed batch ends, and once a minute while it is active.
class LineYield : public QObject
{
    Q_OBJECT

public:
    // Where the figures on hand were counted.
    enum class Source { none, stationLog, registry };

    // How often the figures are counted again while active: the last hour moves on.
    static constexpr int refreshMs = 60000;

    explicit LineYield(QObject *parent = nullptr);
    ~LineYield() override;

    // Counts again as each pass of `batch` ends, from the batch's station log.
    void follow(StationBatch *batch);
    // The log read when no registry answers (when no batch is followed).
    void setLogPath(const QString &path);
    // The line's registry at `uri`, asked with `client` on a thread of its own; `password` ""
    // leaves it to the client library's files. A null client: this station's log alone.
    void setRegistry(const QString &uri, const QString &password, std::unique_ptr<SharedRegistry> client);
    bool hasRegistry() const { return m_worker != nullptr; }
    // The shift's start: passes before it are not counted (they still make a board's next
    // pass a rework).
    void setSince(const QDateTime &since);
    QDateTime since() const { return m_since; }
    // The registry's passes of this station only (its name), or of the whole line ("").
    void setStation(const QString &station);
    QString station() const { return m_station; }
    // Counts once a minute while active, and once at once when it becomes active.
    void setActive(bool active);

    // Counts again; a count asked for while one runs follows it.
    void refresh();

    const PassReport &report() const { return m_report; }
    Source source() const { return m_source; }
    // Why the registry gave no figures ("" when it did, or none is set).
    QString problem() const { return m_problem; }
    bool counting() const { return m_counting; }

    struct Counted;

signals:
    // The figures, their source or the problem changed.
    void reportChanged();
    void countingChanged();

private:
    QString logPath() const;
    void take(const Counted &counted);

    QPointer<StationBatch> m_batch;
    QString m_logPath;
    QString m_uri;
    QString m_password;
    std::unique_ptr<RegistryWorker> m_worker;
    QDateTime m_since;
    QString m_station;
    QTimer *m_clock = nullptr;
    bool m_counting = false;
    bool m_again = false;
    PassReport m_report;
    Source m_source = Source::none;
    QString m_problem;
};
