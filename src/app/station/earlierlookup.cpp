#include "earlierlookup.h"

#include "save.h"
#include "stablefile.h"
#include "stationlogline.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

// A file another program rewrote while it was read is read again, a few times.
constexpr int stationFileReads = 3;

// The file's text; "" when there is none. `unknown` gets why it could not be read.
std::string stationFileText(const QString &path, QStringList &unknown)
{
    const StableRead read = readSettledFile(path, stationFileReads);
    switch (read.outcome) {
    case StableRead::Read:
        return read.bytes.toStdString();
    case StableRead::Missing:
        return {};
    case StableRead::Changed:
        unknown << QStringLiteral("%1 kept changing while it was read").arg(QFileInfo(path).fileName());
        return {};
    case StableRead::NotRegular:
    case StableRead::Failed:
        break;
    }
    unknown << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), read.error);
    return {};
}

// False only when `text` cannot mention `id`: an id of plain printable ASCII is written as it
// is in JSON and CSV alike (a CSV field's guard only adds before it), so a text without it
// holds no pass or entry of it. Most boards on a line are new: their look-up reads no JSON.
bool mayMention(const std::string &text, const std::string &id)
{
    // A JSON writer may escape a quote, a backslash, a slash or any byte beyond ASCII.
    const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '"' && c != '\\' && c != '/';
    });
    return !plain || text.find(id) != std::string::npos;
}

} // namespace

EarlierFound earlierInStationFiles(const QString &logPath, const QString &registryPath, const QString &id)
{
    QStringList unknown;
    const std::string idText = id.toStdString();
    EarlierFound found;
    if (!logPath.isEmpty())
        if (const std::string log = stationFileText(logPath, unknown); mayMention(log, idText))
            found.earlier = earlierPassesIn(readStationLog(log), idText);
    // The MAC held for the id is the recorded board's: a failed pass in the log may have been
    // another board that claimed the id.
    found.earlier.heldMac.clear();
    const std::string registry = stationFileText(registryPath, unknown);
    if (mayMention(registry, idText) && !registry.empty()) {
        const auto entries = readDeviceRegistry(registry);
        if (!entries)
            unknown << QStringLiteral("%1 is not a device list").arg(QFileInfo(registryPath).fileName());
        for (const RegistryEntry &entry : entries.value_or(std::vector<RegistryEntry>())) {
            if (entry.id != idText)
                continue;
            found.earlier.heldMac = registryEntryMac(entry);
            if (found.earlier.count == 0) {
                found.earlier.count = 1;
                found.earlier.lastDoneAt = entry.uploaded;
            }
            break; // data.json records a device in the first entry of its id
        }
    }
    found.unknown = unknown.join(QStringLiteral("; "));
    return found;
}

StationFilesLookup::StationFilesLookup(const QString &logPath, const QString &registryPath, const QString &id,
                                       std::function<void(const EarlierFound &)> done, QObject *parent)
    : QObject(parent), m_found(std::make_shared<EarlierFound>())
{
    m_thread.reset(QThread::create([found = m_found, logPath, registryPath, id] {
        *found = earlierInStationFiles(logPath, registryPath, id);
    }));
    // Queued: the answer comes on this object's thread, once the thread has finished.
    connect(m_thread.get(), &QThread::finished, this, [this, done = std::move(done)] {
        m_thread->wait();
        done(*m_found);
    }, Qt::QueuedConnection);
    m_thread->start();
}

StationFilesLookup::~StationFilesLookup()
{
    m_thread->wait();
}
