/*
 * Keeps lists of records as JSON files that several programs share through a lock file. The outbox
 * is changed by lock(), read(), write() and unlock() in that order; keep() makes the whole round
 * itself for one record. When that round fails, keep() writes the record to a file of its own
 * beside the outbox, and a later lock() merges such files back in. count() and peek() read without
 * the lock.
 */
#include "outboxfile.h"

#include "atomicfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <optional>

namespace {

const QString keptBesideMark = QStringLiteral(".waiting-");
const QString unreadableMark = QStringLiteral(".unreadable-");

// The records of an outbox file: none when it is missing, no value when it cannot be read or
// holds no JSON array.
std::optional<std::vector<SharedRecord>> readRecords(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::vector<SharedRecord>();
    // The size is checked before readAll(), so an oversized file is refused without being loaded
    // into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > OutboxFile::maxBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got when reading breaks off; only error() tells a part from the
    // whole, and a part must not be rewritten as the outbox.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return readOutbox(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool writeRecords(const QString &path, const std::vector<SharedRecord> &records, QString *error)
{
    // An empty list is stored as no file at all, which readRecords() reads back as empty; a file
    // already missing counts as success.
    if (records.empty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = writeFailedNotice(path, QStringLiteral("it cannot be removed"));
        return false;
    }
    QString reason;
    if (writeFileAtomically(path, QByteArray::fromStdString(outboxText(records)), &reason))
        return true;
    if (error)
        *error = writeFailedNotice(path, reason);
    return false;
}

QString timeMark()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

OutboxFile::OutboxFile(const QString &path, int lockWaitMs)
    : m_path(path), m_lockWaitMs(lockWaitMs), m_lock(path + QStringLiteral(".lock"))
{
}

// Once lock() succeeds, unlock() comes before the fallback. `error` means something only after a
// false return: a failed outbox write may fill it although the record then lands beside.
bool OutboxFile::keep(const SharedRecord &record, QString *error)
{
    QString lockError;
    if (lock(&lockError)) {
        bool kept = false;
        if (auto records = read()) {
            records->push_back(record);
            kept = write(*records, error);
        }
        unlock();
        if (kept)
            return true;
    }
    // The serial keeps apart files that one process writes within the same second: process 4711
    // ends its first name in "-4711-1.json", its second in "-4711-2.json".
    static std::atomic<int> serial = 0;
    const QString beside = QStringLiteral("%1%2%3-%4-%5.json")
                                   .arg(m_path, keptBesideMark, timeMark())
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(++serial);
    return writeRecords(beside, {record}, error);
}

bool OutboxFile::lock(QString *error)
{
    if (!m_lock.tryLock(m_lockWaitMs)) {
        if (error)
            *error = QStringLiteral("%1 is locked by another program").arg(QFileInfo(m_path).fileName());
        return false;
    }
    const QStringList beside = keptBeside();
    if (beside.isEmpty())
        return true;
    // read() may move an unreadable outbox aside here, so movedAside() can be set before the
    // caller reads anything. When it gives no value, the lock is still held and the files beside
    // stay for a later lock().
    auto records = read();
    if (!records)
        return true;
    QStringList folded;
    for (const QString &file : beside) {
        if (const auto kept = readRecords(file)) {
            records->insert(records->end(), kept->begin(), kept->end());
            folded << file;
        }
    }
    // Kept beside until the outbox holds them.
    if (write(*records, nullptr))
        for (const QString &file : folded)
            QFile::remove(file);
    return true;
}

void OutboxFile::unlock()
{
    m_lock.unlock();
}

std::optional<std::vector<SharedRecord>> OutboxFile::read()
{
    if (auto records = readRecords(m_path))
        return records;
    const QString aside = m_path + unreadableMark + timeMark();
    if (!QFile::rename(m_path, aside))
        return std::nullopt;
    m_movedAside = aside;
    return std::vector<SharedRecord>();
}

bool OutboxFile::write(const std::vector<SharedRecord> &records, QString *error)
{
    return writeRecords(m_path, records, error);
}

bool OutboxFile::setAside(const std::vector<SharedRecord> &refused, QString *error)
{
    if (refused.empty())
        return true;
    const QString path = refusedPath(m_path);
    auto records = readRecords(path);
    // Unlike the outbox, an unreadable file of refused records stays where it is and the call
    // fails; overwriting it would lose what it holds.
    if (!records) {
        if (error)
            *error = writeFailedNotice(path, QStringLiteral("it holds no list of records"));
        return false;
    }
    records->insert(records->end(), refused.begin(), refused.end());
    return writeRecords(path, *records, error);
}

std::optional<std::vector<SharedRecord>> OutboxFile::peek(const QString &path)
{
    return readRecords(path);
}

int OutboxFile::count(const QString &path)
{
    int waiting = 0;
    QStringList files{path};
    files << OutboxFile(path).keptBeside();
    for (const QString &file : files)
        if (const auto records = readRecords(file))
            waiting += static_cast<int>(records->size());
    return waiting;
}

QString OutboxFile::refusedPath(const QString &path)
{
    QString base = path;
    // "a/outbox.json" gives "a/outbox.refused.json"; a path without that ending keeps its whole
    // name.
    if (base.endsWith(QStringLiteral(".json")))
        base.chop(5);
    return base + QStringLiteral(".refused.json");
}

QStringList OutboxFile::setAsideFiles(const QString &path)
{
    const QFileInfo outbox(path);
    QStringList files;
    if (QFile::exists(refusedPath(path)))
        files << refusedPath(path);
    for (const QString &name :
         outbox.dir().entryList({outbox.fileName() + unreadableMark + QLatin1Char('*')}, QDir::Files, QDir::Name))
        files << outbox.dir().filePath(name);
    return files;
}

QStringList OutboxFile::keptBeside() const
{
    // Sorting by name follows the time mark, to the second, so lock() appends older records first.
    const QFileInfo outbox(m_path);
    QStringList files;
    // The pattern leaves out the temporary files of a write under way.
    for (const QString &name : outbox.dir().entryList({outbox.fileName() + keptBesideMark + QStringLiteral("*.json")},
                                                      QDir::Files, QDir::Name))
        files << outbox.dir().filePath(name);
    return files;
}
