/*
 * Turns the report LineYield holds into the sentences, figures and bars of the panel. The setters
 * for the shift and the whole line store the choice, announce it and call recount(), which gives
 * LineYield the window and the station before it asks for a count. A new report comes back as
 * reportChanged, passed on as figuresChanged, and the getters then work their texts out afresh
 * from that report. The registry joins during construction or later, once its password has been
 * read, and causes a recount of its own.
 */
#include "lineyieldmodel.h"

#include "appsettings.h"
#include "configstate.h"
#include "credentialstore.h"
#include "lineyield.h"
#include "postgresregistry.h"
#include "productionlinemodel.h"
#include "sharedregistryclient.h"
#include "viewtext.h"

#include <QTime>

#include <algorithm>
#include <functional>

namespace {

const QString noFigure = QStringLiteral("\u2014");
const QString yieldCountingText = QStringLiteral("Counting…");
const QString unknownKey = QStringLiteral("unknown");

QString yieldSentence(const QString &figure, const QString &detail)
{
    return QStringLiteral("First-pass yield %1  %2").arg(figure, detail);
}
QString firstPassesDetail(int done, int all)
{
    return QStringLiteral("(%1 of %2)").arg(done).arg(all);
}
// The shift rate comes as text because it can be the dash of noFigure.
QString rateSentence(int lastHour, const QString &shiftRate)
{
    const QString boards = lastHour == 1 ? QStringLiteral("1 board") : QStringLiteral("%1 boards").arg(lastHour);
    return QStringLiteral("%1 in the last hour, %2 per hour over the shift").arg(boards, shiftRate);
}
QString passesSentence(const PassReport &report)
{
    return QStringLiteral("%1 %2: %3 done, %4 failed, %5 stopped")
            .arg(report.passes)
            .arg(report.passes == 1 ? QStringLiteral("pass") : QStringLiteral("passes"))
            .arg(report.done)
            .arg(report.failed)
            .arg(report.stopped);
}
QString hourBarName(const QString &hour, int done)
{
    return done == 1 ? QStringLiteral("%1: 1 board done").arg(hour) : QStringLiteral("%1: %2 boards done").arg(hour).arg(done);
}
QString failureBarName(const QString &key, int failures)
{
    return failures == 1 ? QStringLiteral("%1: 1 failure").arg(key) : QStringLiteral("%1: %2 failures").arg(key).arg(failures);
}
QString logSource(const QString &since)
{
    return QStringLiteral("This station's log, since %1").arg(since);
}
QString lineSource(const QString &since)
{
    return QStringLiteral("Every station's passes on the shared registry, since %1").arg(since);
}
QString stationSource(const QString &station, const QString &since)
{
    return QStringLiteral("Station %1's passes on the shared registry, since %2").arg(station, since);
}
QString registryAway(const QString &why)
{
    return QStringLiteral("The shared registry cannot be reached (%1): the figures are this station's log's").arg(why);
}
QString logUnreadable(const QString &why)
{
    return QStringLiteral("The station log cannot be read: %1").arg(why);
}

// A text that is empty or no ISO time gives an invalid QDateTime, which shiftRate() relies on.
QDateTime utcTime(const std::string &time)
{
    return QDateTime::fromString(text(time), Qt::ISODate);
}

// "06:00" for a time of today, "2026-12-09 22:00" for an earlier day.
QString localMoment(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// One bar per count, its share of the longest.
QVariantList bars(const std::vector<PassCount> &counts, const std::function<QString(const QString &)> &label,
                  const std::function<QString(const QString &, int)> &name)
{
    // Starting at 1 keeps the division below from dividing by zero when the counts are all 0.
    // Counts of 4, 2 and 1 give shares of 1, 0.5 and 0.25.
    int longest = 1;
    for (const PassCount &count : counts)
        longest = std::max(longest, count.count);
    QVariantList list;
    for (const PassCount &count : counts) {
        // An empty key never reaches label, which for the hour bars would try to read it as a
        // time.
        const QString key = count.key.empty() ? unknownKey : label(text(count.key));
        list.append(QVariantMap{{QStringLiteral("label"), key},
                                {QStringLiteral("count"), count.count},
                                {QStringLiteral("share"), static_cast<double>(count.count) / longest},
                                {QStringLiteral("name"), name(key, count.count)}});
    }
    return list;
}

QVariantList failureBars(const std::vector<PassCount> &counts)
{
    return bars(counts, [](const QString &key) { return key; }, failureBarName);
}

} // namespace

LineYieldModel::LineYieldModel(QObject *parent) : LineYieldModel(ConfigState::instance(), parent) {}

LineYieldModel::LineYieldModel(ConfigState *state, QObject *parent)
    : QObject(parent), m_state(state), m_yield(new LineYield(this))
{
    // Connected before connectRegistry(), which can set the registry and recount before it returns
    // when there is no credential store.
    connect(m_yield, &LineYield::reportChanged, this, &LineYieldModel::figuresChanged);
    connect(m_yield, &LineYield::countingChanged, this, &LineYieldModel::countingChanged);
    connectRegistry();
}

LineYieldModel::~LineYieldModel() = default;

void LineYieldModel::connectRegistry()
{
    // Without a state there is no registry and the station name stays empty.
    if (!m_state)
        return;
    const AppSettings settings = AppSettings::load(m_state->services().preferences);
    // Taken before the check of the address, since recount() hands the station name on with or
    // without a registry.
    m_stationName = settings.stationName;
    if (settings.registryUrl.isEmpty())
        return;
    // The password may arrive after this model is gone, so the callback holds a guarded pointer
    // and its own copy of the settings.
    const QPointer<LineYieldModel> self(this);
    const auto take = [self, settings](const QString &password) {
        if (!self)
            return;
        // The registry has to be set first: lineAvailable() asks LineYield for it as soon as the
        // signal is out, and the recount should already use it.
        self->m_yield->setRegistry(settings.registryUrl, password, makeSharedRegistryClient(settings));
        emit self->lineAvailableChanged();
        self->recount();
    };
    CredentialStore *credentials = m_state->services().credentials;
    if (!credentials)
        return take(QString());
    // A password that cannot be read or was never stored becomes an empty one, and the registry is
    // set all the same.
    credentials->read(credentialkeys::registryPassword, [take](const CredentialStore::ReadResult &result) {
        take(result.available && result.value ? *result.value : QString());
    });
}

void LineYieldModel::setLine(ProductionLineModel *line)
{
    if (line == m_line)
        return;
    m_line = line;
    // With no line there is no batch to follow, and LineYield is told so with null.
    m_yield->follow(line ? line->batch() : nullptr);
    emit lineChanged();
}

void LineYieldModel::setActive(bool active)
{
    if (active == m_active)
        return;
    // Set before recount(), which asks for a count only while the model is active.
    m_active = active;
    emit activeChanged();
    if (active) {
        // Each opening moves this moment, so with no shift start the window begins anew whenever
        // the panel shows again.
        m_openedAt = QDateTime::currentDateTimeUtc();
        recount();
    }
    // Comes after recount(), so LineYield already has the window and the station when it turns
    // active.
    m_yield->setActive(active);
}

void LineYieldModel::setShiftStart(const QString &start)
{
    // Compared and stored without outer spaces. "6:00" is taken, "25:00" is ignored without a
    // signal, and an empty text is let through because it clears the shift start.
    const QString trimmed = start.trimmed();
    if (trimmed == m_shiftStart || (!trimmed.isEmpty() && !QTime::fromString(trimmed, QStringLiteral("H:mm")).isValid()))
        return;
    m_shiftStart = trimmed;
    emit shiftChanged();
    recount();
}

bool LineYieldModel::lineAvailable() const
{
    return m_yield->hasRegistry();
}

void LineYieldModel::setWholeLine(bool whole)
{
    if (whole == m_wholeLine)
        return;
    m_wholeLine = whole;
    // wholeLine shares its notify signal with shiftStart.
    emit shiftChanged();
    recount();
}

bool LineYieldModel::counting() const
{
    return m_yield->counting();
}

QDateTime LineYieldModel::shiftSince() const
{
    if (m_shiftStart.isEmpty())
        return m_openedAt;
    const QTime start = QTime::fromString(m_shiftStart, QStringLiteral("H:mm"));
    const QDateTime now = QDateTime::currentDateTime();
    // Worked out in local time because the shift start is a local time of day. At 06:30 a start of
    // 22:00 first gives tonight, which is still to come, so the day before is taken. Stepping back
    // by a date rather than by 24 hours keeps the clock time when daylight saving changes.
    QDateTime since(now.date(), start);
    // A shift that starts later today began yesterday.
    if (since > now)
        since = QDateTime(now.date().addDays(-1), start);
    return since.toUTC();
}

// The one way to a count from this model. The start is worked out anew each time, so a shift given
// by time of day moves on to the next day at the first recount after it begins again. While
// inactive the choices are still handed over, but no count is asked for.
void LineYieldModel::recount()
{
    m_yield->setSince(shiftSince());
    // An empty station stands for the whole line, and sourceText() reads it back that way.
    m_yield->setStation(m_wholeLine ? QString() : m_stationName);
    if (m_active)
        m_yield->refresh();
}

void LineYieldModel::refresh()
{
    recount();
}

QString LineYieldModel::yieldFigure() const
{
    const PassReport &report = m_yield->report();
    // No first pass yet would mean dividing by zero. Otherwise 2 of 3 gives "66.7%".
    if (report.firstPasses == 0)
        return noFigure;
    return QString::number(100.0 * report.firstPassesDone / report.firstPasses, 'f', 1) + QLatin1Char('%');
}

QString LineYieldModel::yieldDetail() const
{
    const PassReport &report = m_yield->report();
    return firstPassesDetail(report.firstPassesDone, report.firstPasses);
}

QString LineYieldModel::yieldText() const
{
    return yieldSentence(yieldFigure(), yieldDetail());
}

int LineYieldModel::doneLastHour() const
{
    return m_yield->report().doneLastHour;
}

QString LineYieldModel::shiftRate() const
{
    const PassReport &report = m_yield->report();
    // secsTo() gives 0 when either time is invalid, so a report without times ends in the dash
    // below, as does one whose end lies before its start. 47 boards done in 18000 seconds give 47
    // * 3600 / 18000 = "9.4".
    const qint64 seconds = utcTime(report.since).secsTo(utcTime(report.until));
    if (report.since.empty() || seconds < 60)
        return noFigure;
    return QString::number(report.done * 3600.0 / static_cast<double>(seconds), 'f', 1);
}

QString LineYieldModel::rateText() const
{
    return rateSentence(doneLastHour(), shiftRate());
}

QString LineYieldModel::passesText() const
{
    return passesSentence(m_yield->report());
}

QVariantList LineYieldModel::hourBars() const
{
    // The hour keys are ISO times, turned into the local clock for the label. The spoken name is
    // built from that label, not from the key.
    return bars(
            m_yield->report().doneByHour,
            [](const QString &hour) { return QDateTime::fromString(hour, Qt::ISODate).toLocalTime().toString(QStringLiteral("HH:mm")); },
            hourBarName);
}

QVariantList LineYieldModel::stageBars() const
{
    return failureBars(m_yield->report().failuresByStage);
}

QVariantList LineYieldModel::portBars() const
{
    return failureBars(m_yield->report().failuresByPort);
}

QVariantList LineYieldModel::adapterBars() const
{
    return failureBars(m_yield->report().failuresByAdapter);
}

QString LineYieldModel::sourceText() const
{
    // Taken from the report rather than from shiftSince(), so the text fits the figures on show
    // even when a newer choice is still being counted.
    const QString since = localMoment(utcTime(m_yield->report().since));
    switch (m_yield->source()) {
    case LineYield::Source::none: return yieldCountingText;
    case LineYield::Source::stationLog: return logSource(since);
    case LineYield::Source::registry:
        return m_yield->station().isEmpty() ? lineSource(since) : stationSource(m_yield->station(), since);
    }
    return {};
}

QString LineYieldModel::problemText() const
{
    const QString problem = m_yield->problem();
    if (problem.isEmpty())
        return {};
    // Whether a registry is set decides the wording: with one, the problem is told as the
    // registry's, without one as the station log's.
    return m_yield->hasRegistry() ? registryAway(problem) : logUnreadable(problem);
}
