#include "devicehistorymodel.h"

#include "atomicfile.h"
#include "configstate.h"
#include "deviceregistry.h"
#include "filedialogs.h"
#include "save.h"
#include "stablefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString exportName = QStringLiteral("devices.csv");
const QString historyExportedNotice = QStringLiteral("Device history exported to %1");
const QString readingText = QStringLiteral("Reading data.json…");
const QString noFileText = QStringLiteral("No devices recorded yet: there is no data.json in %1");
const QString unreadableText = QStringLiteral("data.json cannot be read: %1");
const QString notAListText = QStringLiteral("data.json cannot be read: it is not a list of devices");
const QString emptyText = QStringLiteral("No devices recorded yet");
const QString noMatchText = QStringLiteral("No device matches \u201c%1\u201d");
const QString allText = QStringLiteral("%1 devices");
const QString someText = QStringLiteral("%1 of %2 devices");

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
        DeviceHistoryModel::Device device{QString::fromStdString(entry.id), QString::fromStdString(entry.mac),
                                          QString::fromStdString(entry.hash),
                                          QString::fromStdString(entry.uploaded), {}};
        device.folded = (device.id + fieldGap + device.mac + fieldGap + device.hash).toCaseFolded();
        reading.devices.push_back(std::move(device));
    }
    return reading;
}

} // namespace

DeviceHistoryModel::DeviceHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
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
    case HashRole:
        return device.hash;
    case UploadedRole:
        return device.uploaded;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceHistoryModel::roleNames() const
{
    return {{DeviceIdRole, "deviceId"}, {MacRole, "mac"}, {HashRole, "hash"}, {UploadedRole, "uploaded"}};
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
    applySearch();
}

QString DeviceHistoryModel::status() const
{
    if (!m_read)
        return m_loading ? readingText : QString();
    if (!m_problem.isEmpty())
        return m_problem;
    if (m_devices.empty())
        return emptyText;
    if (m_shown.empty())
        return noMatchText.arg(m_search.trimmed());
    return m_shown.size() == m_devices.size() ? allText.arg(total()) : someText.arg(count()).arg(total());
}

void DeviceHistoryModel::reload()
{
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
    // The rows as they are shown now, whatever the search becomes while the dialog is open.
    std::vector<RegistryEntry> rows;
    rows.reserve(m_shown.size());
    for (const int i : m_shown) {
        const Device &d = m_devices[static_cast<std::size_t>(i)];
        rows.push_back({d.id.toStdString(), d.hash.toStdString(), d.mac.toStdString(), d.uploaded.toStdString()});
    }
    auto csv = std::make_shared<const std::string>(registryCsv(rows));
    state->services().fileDialogs->saveFile(exportName, [csv](const QString &path) {
        if (path.isEmpty())
            return;
        QString error;
        if (writeFileAtomically(path, QByteArray::fromRawData(csv->data(), static_cast<qsizetype>(csv->size())), &error))
            tell(historyExportedNotice.arg(QFileInfo(path).fileName()));
        else
            tell(writeFailedNotice(path, error));
    });
}
