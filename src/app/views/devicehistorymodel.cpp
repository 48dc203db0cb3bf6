#include "devicehistorymodel.h"

#include "appsettings.h"
#include "atomicfile.h"
#include "configstate.h"
#include "deviceregistry.h"
#include "filedialogs.h"
#include "historysource.h"
#include "postgresregistry.h"
#include "save.h"
#include "serverhistorysource.h"
#include "sharedregistryclient.h"
#include "stablefile.h"
#include "stationlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString exportName = QStringLiteral("devices.csv");
QString exportedNotice(const QString &path, qint64 rows)
{
    return QStringLiteral("Device history exported to %1: %2 %3")
            .arg(QFileInfo(path).fileName())
            .arg(rows)
            .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
}
const QString readingText = QStringLiteral("Reading data.json…");
const QString noFileText = QStringLiteral("No devices recorded yet: there is no data.json in %1");
const QString unreadableText = QStringLiteral("data.json cannot be read: %1");
const QString notAListText = QStringLiteral("data.json cannot be read: it is not a list of devices");
const QString emptyText = QStringLiteral("No devices recorded yet");
const QString noMatchText = QStringLiteral("No device matches \u201c%1\u201d");
const QString allText = QStringLiteral("%1 devices");
const QString someText = QStringLiteral("%1 of %2 devices");
const QString readingSharedText = QStringLiteral("Reading the shared registry…");
const QString unreachableText = QStringLiteral("Cannot reach the shared registry: %1");
const QString sharedMatchText = QStringLiteral("%1 devices match \u201c%2\u201d");
// The first rows are shown while the server counts them all.
const QString countingText = QStringLiteral("Counting the devices\u2026");
const QString countingMatchText = QStringLiteral("Counting the devices that match \u201c%1\u201d\u2026");
// After the counts when this station's file is shown in place of the shared registry.
const QString inLocalFileText = QStringLiteral(" in this station's data.json");

// Long enough to let a few keys be typed, short enough to feel immediate.
constexpr int searchPauseMs = 250;

// Between the fields of the search text: no search typed into a one-line field holds it, so
// a match never spans two fields.
const QChar fieldGap = u'\n';

void tell(const QString &text)
{
    if (ConfigState *state = ConfigState::instance())
        emit state->notice(text);
}

} // namespace

struct DeviceHistoryModel::Reading {
    int number = 0;
    std::vector<Device> devices;
    // Why the file gave no list; "" when it did.
    QString problem;
};

namespace {

// Runs on a pool thread: reads, parses and orders the registry.
DeviceHistoryModel::Reading readRegistry(const QString &path, int number)
{
    DeviceHistoryModel::Reading reading;
    reading.number = number;
    // A pipe or device named data.json would hold this thread for ever, and a file cut
    // while it is read must not be taken half.
    StableRead read = readStableFile(path);
    if (read.outcome == StableRead::Missing) {
        reading.problem = noFileText.arg(QFileInfo(path).absolutePath());
        return reading;
    }
    if (read.outcome == StableRead::Changed)
        read = readStableFile(path);
    if (read.outcome != StableRead::Read) {
        reading.problem = unreadableText.arg(read.outcome == StableRead::Changed
                                                 ? QStringLiteral("it changed while it was read")
                                                 : read.error);
        return reading;
    }
    auto entries = readDeviceRegistry(std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())));
    read = StableRead(); // the copy goes before the rows are made
    if (!entries) {
        reading.problem = notAListText;
        return reading;
    }
    sortRegistryNewestFirst(*entries);
    reading.devices.reserve(entries->size());
    for (const RegistryEntry &entry : *entries) {
        DeviceHistoryModel::Device device{QString::fromStdString(entry.id),
                                          QString::fromStdString(registryEntryMac(entry)),
                                          QString::fromStdString(entry.mac), QString::fromStdString(entry.hash),
                                          QString::fromStdString(entry.uploaded), {}, {}};
        // The key's hex is not shown, so it is not searched: "ab" would find most devices.
        device.folded = (device.id + fieldGap + device.mac + fieldGap + device.hash).toCaseFolded();
        reading.devices.push_back(std::move(device));
    }
    return reading;
}

} // namespace

DeviceHistoryModel::DeviceHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(searchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, &DeviceHistoryModel::askFirstPage);
}

DeviceHistoryModel::~DeviceHistoryModel() = default;

int DeviceHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DeviceHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Device &device = m_devices[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(index.row())])];
    switch (role) {
    case DeviceIdRole:
        return device.id;
    case MacRole:
        return device.mac;
    case DeviceKeyRole:
        return device.key;
    case HashRole:
        return device.hash;
    case UploadedRole:
        return device.uploaded;
    case StationRole:
        return device.station;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceHistoryModel::roleNames() const
{
    return {{DeviceIdRole, "deviceId"},
            {MacRole, "mac"},
            {DeviceKeyRole, "devicekey"},
            {HashRole, "hash"},
            {UploadedRole, "uploaded"},
            {StationRole, "station"}};
}

QString DeviceHistoryModel::textAt(int row, const QString &role) const
{
    return data(index(row), roleNames().key(role.toUtf8(), -1)).toString();
}

void DeviceHistoryModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    emit searchChanged();
    if (!m_source) {
        applySearch();
        return;
    }
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    m_searchPause.start();
}

QString DeviceHistoryModel::status() const
{
    if (m_source) {
        if (!m_read)
            return m_loading ? readingSharedText : QString();
        if (!m_problem.isEmpty())
            return unreachableText.arg(m_problem);
        const QString &needle = m_shownSearch;
        if (m_matching < 0)
            return needle.isEmpty() ? countingText : countingMatchText.arg(needle);
        if (m_matching == 0)
            return needle.isEmpty() ? emptyText : noMatchText.arg(needle);
        return needle.isEmpty() ? allText.arg(m_matching) : sharedMatchText.arg(m_matching).arg(needle);
    }
    if (!m_read)
        return m_loading ? readingText : QString();
    if (!m_problem.isEmpty())
        return m_problem;
    const QString where = m_local ? inLocalFileText : QString();
    if (m_devices.empty())
        return emptyText + where;
    if (m_shown.empty())
        return noMatchText.arg(m_search.trimmed()) + where;
    return (m_shown.size() == m_devices.size() ? allText.arg(total()) : someText.arg(count()).arg(total())) + where;
}

void DeviceHistoryModel::setLocal(bool local)
{
    if (local == m_local)
        return;
    m_local = local;
    emit localChanged();
    reload();
}

void DeviceHistoryModel::open()
{
    if (m_local) {
        setLocal(false);
        return;
    }
    reload();
}

void DeviceHistoryModel::reload()
{
    chooseSource();
    if (m_source) {
        askFirstPage();
        return;
    }
    const int number = ++m_readings;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
        emit rowsChanged();
    }
    const QPointer<DeviceHistoryModel> self(this);
    const QString path = deviceRegistryPath();
    QThreadPool::globalInstance()->start([self, path, number] {
        auto reading = std::make_shared<Reading>(readRegistry(path, number));
        // The answer is taken on the window's thread, and only if the view is still there.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                    app, [self, reading] {
                        if (self)
                            self->take(*reading);
                    },
                    Qt::QueuedConnection);
    });
}

void DeviceHistoryModel::take(Reading &reading)
{
    if (reading.number != m_readings)
        return;
    beginResetModel();
    // Freeing the previous reading's hundred thousand texts is left to a pool thread.
    auto previous = std::make_shared<std::vector<Device>>(std::move(m_devices));
    QThreadPool::globalInstance()->start([previous]() mutable { previous.reset(); });
    m_devices = std::move(reading.devices);
    m_problem = reading.problem;
    m_read = true;
    m_shown.clear();
    endResetModel();
    m_loading = false;
    emit loadingChanged();
    applySearch();
}

void DeviceHistoryModel::applySearch()
{
    const QString needle = m_search.trimmed().toCaseFolded();
    std::vector<int> shown;
    shown.reserve(m_devices.size());
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        if (needle.isEmpty() || m_devices[i].folded.contains(needle))
            shown.push_back(static_cast<int>(i));
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
    emit rowsChanged();
}

void DeviceHistoryModel::exportCsv()
{
    ConfigState *state = ConfigState::instance();
    if (!state || !state->services().fileDialogs)
        return;
    if (m_source) {
        exportShared();
        return;
    }
    // The rows as they are shown now, whatever the search becomes while the dialog is open.
    std::vector<RegistryEntry> rows;
    rows.reserve(m_shown.size());
    for (const int i : m_shown) {
        const Device &d = m_devices[static_cast<std::size_t>(i)];
        // The columns are data.json's members, "mac" the stored key as there.
        rows.push_back({d.id.toStdString(), d.hash.toStdString(), d.key.toStdString(), d.uploaded.toStdString()});
    }
    auto csv = std::make_shared<const std::string>(registryCsv(rows));
    const auto written = static_cast<qint64>(rows.size());
    state->services().fileDialogs->saveFile(exportName, [csv, written](const QString &path) {
        if (path.isEmpty())
            return;
        QString error;
        if (writeFileAtomically(path, QByteArray::fromRawData(csv->data(), static_cast<qsizetype>(csv->size())), &error))
            tell(exportedNotice(path, written));
        else
            tell(writeFailedNotice(path, error));
    });
}

void DeviceHistoryModel::chooseSource()
{
    ConfigState *state = ConfigState::instance();
    const AppSettings settings = state ? AppSettings::load(state->services().preferences) : AppSettings();
    const QString address = m_local ? QString() : settings.registryUrl;
    if (address == m_sourceAddress && (m_source != nullptr) == !address.isEmpty())
        return;
    m_sourceAddress = address;
    m_source.reset();
    if (!address.isEmpty())
        m_source = std::make_unique<ServerHistorySource>(address, state->services().credentials,
                                                         makeSharedRegistryClient(settings),
                                                         makeSharedRegistryClient(settings));
    // The rows of the other source are not shown for a moment under this one's status.
    m_read = false;
    beginResetModel();
    m_devices.clear();
    m_shown.clear();
    endResetModel();
}

void DeviceHistoryModel::askFirstPage()
{
    if (!m_source)
        return;
    m_searchPause.stop();
    const int number = ++m_readings;
    m_fetching = false;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    emit rowsChanged();
    m_askedSearch = m_search.trimmed();
    m_source->page(m_askedSearch, 0, pageSize, [this, number](HistoryPage page) { takeFirstPage(number, page); });
}

namespace {

DeviceHistoryModel::Device deviceOf(HistoryRow &row)
{
    DeviceHistoryModel::Device device;
    device.id = std::move(row.id);
    // The server keeps the device key under "mac" as data.json does; the column shows the
    // MAC address it carries.
    device.mac = QString::fromStdString(registryEntryMac({{}, {}, row.mac.toStdString(), {}}));
    device.key = std::move(row.mac);
    device.hash = std::move(row.hash);
    device.uploaded = std::move(row.uploaded);
    device.station = std::move(row.station);
    return device;
}

} // namespace

void DeviceHistoryModel::takeFirstPage(int number, HistoryPage &page)
{
    if (number != m_readings)
        return;
    beginResetModel();
    m_devices.clear();
    m_shown.clear();
    for (HistoryRow &row : page.rows) {
        m_shown.push_back(static_cast<int>(m_devices.size()));
        m_devices.push_back(deviceOf(row));
    }
    m_problem = page.problem;
    m_shownSearch = m_askedSearch;
    m_matching = page.matching;
    m_read = true;
    endResetModel();
    // A full page: the rows are shown at once, and the reading ends with their number.
    if (m_matching < 0 && m_problem.isEmpty()) {
        emit rowsChanged();
        m_source->count(m_shownSearch, [this, number](HistoryPage counted) { takeCount(number, counted); });
        return;
    }
    m_loading = false;
    emit loadingChanged();
    emit rowsChanged();
}

void DeviceHistoryModel::takeCount(int number, HistoryPage &page)
{
    if (number != m_readings)
        return;
    if (page.problem.isEmpty())
        m_matching = std::max(page.matching, static_cast<qint64>(m_devices.size()));
    else
        m_problem = page.problem;
    m_loading = false;
    emit loadingChanged();
    emit rowsChanged();
}

bool DeviceHistoryModel::canFetchMore(const QModelIndex &parent) const
{
    // Not while the rows are counted: the view would ask for the next page at once.
    return !parent.isValid() && m_source && m_read && !m_loading && !m_fetching && m_problem.isEmpty()
            && static_cast<qint64>(m_devices.size()) < m_matching;
}

void DeviceHistoryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    const int number = m_readings;
    m_source->page(m_shownSearch, static_cast<qint64>(m_devices.size()), pageSize,
                   [this, number](HistoryPage page) { takeNextPage(number, page); });
}

void DeviceHistoryModel::loadMore()
{
    fetchMore({});
}

void DeviceHistoryModel::takeNextPage(int number, HistoryPage &page)
{
    if (number != m_readings)
        return;
    m_fetching = false;
    if (!page.problem.isEmpty()) {
        // The rows already shown stay; the status says why no more come.
        m_problem = page.problem;
        emit rowsChanged();
        return;
    }
    if (page.rows.empty()) {
        // The server holds fewer rows than it said: no more are asked for.
        m_matching = static_cast<qint64>(m_devices.size());
        emit rowsChanged();
        return;
    }
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(page.rows.size()) - 1);
    for (HistoryRow &row : page.rows) {
        m_shown.push_back(static_cast<int>(m_devices.size()));
        m_devices.push_back(deviceOf(row));
    }
    endInsertRows();
    emit rowsChanged();
}

// Every row of every station that the search shown finds, as the server sends them (not
// only the pages scrolled to), written on the registry's thread.
void DeviceHistoryModel::exportShared()
{
    ConfigState *state = ConfigState::instance();
    const QPointer<DeviceHistoryModel> self(this);
    const QString search = m_shownSearch;
    state->services().fileDialogs->saveFile(exportName, [self, search](const QString &path) {
        if (path.isEmpty() || !self || !self->m_source)
            return;
        self->m_source->exportCsv(search, path, [path](const HistorySource::Exported &exported) {
            if (exported.error.isEmpty())
                tell(exportedNotice(path, exported.rows));
            else
                tell(writeFailedNotice(path, exported.error));
        });
    });
}

void DeviceHistoryModel::openPasses(int row)
{
    if (row < 0 || row >= count())
        return;
    m_passes.open(textAt(row, QStringLiteral("deviceId")), m_source.get(), stationlog::defaultPath());
}
