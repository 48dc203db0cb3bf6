/*
 * Holds the passes of one device as list rows and turns each stored record into display text.
 * open() empties the rows, marks the model as loading and asks either the given source or a pool
 * thread that reads the station log. Both routes end in take(), which swaps the answer in. Each
 * opening has a number that travels with its request, so take() can drop an answer that a newer
 * opening has overtaken. Rows, problem and loading flag change inside a model reset, and
 * passesChanged follows it so that status and count are read again.
 */
#include "devicepassesmodel.h"

#include "historysource.h"
#include "stationlogfile.h"
#include "viewtext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

#include <nlohmann/json.hpp>

namespace {

const QString passesReadingText = QStringLiteral("Reading the passes…");
QString noPassesText(const QString &id)
{
    return QStringLiteral("No passes of %1 on record").arg(id);
}
QString storyCountText(int count)
{
    return count == 1 ? QStringLiteral("1 pass, newest first") : QStringLiteral("%1 passes, newest first").arg(count);
}
QString fromLogText(const QString &text)
{
    return text + QStringLiteral(", from this station's log");
}
QString registryProblemText(const QString &why)
{
    return QStringLiteral("Cannot read the passes from the shared registry: %1").arg(why);
}
QString logProblemText(const QString &why)
{
    return QStringLiteral("The station log cannot be read: %1").arg(why);
}

// "2026-12-10 15:05:09" in the computer's time zone; the text as it is when it is no time.
QString localTime(const std::string &utc)
{
    // The shift to local time relies on the text carrying its "Z" or offset: Qt takes an ISO time
    // without one as local already.
    const QDateTime time = QDateTime::fromString(text(utc), Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : text(utc);
}

QString secondsText(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// The stages in the order they ran, each with its time, and the whole pass's.
QString durationsText(const std::string &durations)
{
    // The ordered variant keeps the keys as written, where plain json would sort the stages by
    // name. With exceptions off, malformed text gives a discarded value, which is no object and so
    // yields "".
    const auto object = nlohmann::ordered_json::parse(durations, nullptr, false);
    if (!object.is_object() || object.empty())
        return {};
    QStringList parts;
    double total = 0;
    for (const auto &[stage, ms] : object.items()) {
        if (!ms.is_number())
            continue;
        // Summed before rounding, so the total can differ from the figures shown: 1040 ms and 1040
        // ms read "1.0 s" each but "2.1 s in all".
        total += ms.get<double>();
        parts << text(stage) + QLatin1Char(' ') + secondsText(ms.get<double>());
    }
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(", ")) + QStringLiteral("; ") + secondsText(total) + QStringLiteral(" in all");
}

} // namespace

DevicePassesModel::DevicePassesModel(QObject *parent) : QAbstractListModel(parent) {}

int DevicePassesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DevicePassesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const PassRecord &pass = m_passes[static_cast<std::size_t>(index.row())];
    switch (role) {
    case TimeRole: return localTime(pass.recordedAt);
    case StationRole: return text(pass.station);
    case OperatorRole: return text(pass.operatorName);
    case PortRole: return text(pass.port);
    case AdapterRole: return text(pass.adapter);
    case ResultRole: return text(pass.result);
    case StageRole: return text(pass.stage);
    case ReasonRole: return text(pass.reason);
    case RecipeRole: return text(pass.recipe);
    case DurationsRole: return durationsText(pass.durations);
    default: return {};
    }
}

QHash<int, QByteArray> DevicePassesModel::roleNames() const
{
    return {{TimeRole, "time"},         {StationRole, "station"}, {OperatorRole, "operatorName"},
            {PortRole, "port"},         {AdapterRole, "adapter"}, {ResultRole, "result"},
            {StageRole, "stage"},       {ReasonRole, "reason"},   {RecipeRole, "recipe"},
            {DurationsRole, "durations"}};
}

QString DevicePassesModel::textAt(int row, const QString &role) const
{
    // An unknown role name becomes -1, which data() answers with an empty value, as it does a row
    // out of range.
    return data(index(row), roleNames().key(role.toUtf8(), -1)).toString();
}

QString DevicePassesModel::status() const
{
    // Asked first, since open() has already cleared rows and problem: the checks below would
    // report a device without passes while the answer is still due.
    if (m_loading)
        return passesReadingText;
    if (!m_problem.isEmpty())
        return m_fromLog ? logProblemText(m_problem) : registryProblemText(m_problem);
    const QString counted = m_passes.empty() ? noPassesText(m_deviceId) : storyCountText(count());
    return m_fromLog ? fromLogText(counted) : counted;
}

void DevicePassesModel::open(const QString &id, HistorySource *source, const QString &logPath)
{
    const int number = ++m_openings;
    beginResetModel();
    m_deviceId = id;
    m_passes.clear();
    m_problem.clear();
    m_loading = true;
    m_fromLog = source == nullptr;
    endResetModel();
    emit passesChanged();
    // The model may be destroyed before the answer arrives; the guarded pointer is then null and
    // the answer is discarded.
    const QPointer<DevicePassesModel> self(this);
    if (source) {
        source->passesOf(id, [self, number](const HistorySource::Passes &answered) {
            if (self)
                self->take(number, answered.passes, answered.problem);
        });
        return;
    }
    // Everything is captured by value because open() returns before the task runs.
    QThreadPool::globalInstance()->start([self, number, logPath, id = id.toStdString()] {
        QString problem;
        // On a pool thread.
        std::vector<PassRecord> passes = passesOfDevice(readStationLogFile(logPath, &problem), id);
        // The answer is taken on the window's thread, and only if the view is still there.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                    app, [self, number, passes = std::move(passes), problem]() mutable {
                        if (self)
                            self->take(number, std::move(passes), problem);
                    },
                    Qt::QueuedConnection);
    });
}

void DevicePassesModel::take(int number, std::vector<PassRecord> passes, const QString &problem)
{
    // If device A is opened as 1 and B as 2, A's late answer fails this test and the model goes on
    // loading until answer 2.
    if (number != m_openings)
        return;
    beginResetModel();
    m_passes = std::move(passes);
    m_problem = problem;
    m_loading = false;
    endResetModel();
    emit passesChanged();
}
