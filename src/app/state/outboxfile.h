#pragma once
#include "filelock.h"
#include "sharedrows.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The outbox on disk, shared by every program of one working directory. Its lock is held only
// to read and rewrite the file, never while a record travels to the server, so a program that
// adds a record waits at most a few seconds; when even then the lock cannot be had, the record
// goes to a file of its own beside the outbox ("registry-outbox.json.waiting-TIME-PID-N.json"), which
// the next program that holds the lock folds into the outbox.
class OutboxFile
{
public:
    // An outbox grows by about 7 KiB a board while the server cannot be reached: far below this.
    static constexpr qint64 maxBytes = 1024LL * 1024 * 1024;
    static constexpr int defaultLockWaitMs = 10000;

    explicit OutboxFile(const QString &path, int lockWaitMs = defaultLockWaitMs);

    // Adds `record` after the records that wait. False (with `error`) only when it could be
    // written neither to the outbox nor beside it.
    bool keep(const SharedRecord &record, QString *error);

    // Takes the lock, waiting at most the bound, and folds records kept beside the outbox
    // into it. False with `error` when another program holds it all that time.
    bool lock(QString *error);
    void unlock();
    // With the lock: the records that wait, in order. An unreadable outbox is moved aside
    // (never overwritten) and counts as empty; movedAside() then names where it went. No
    // value when it can be neither read nor moved.
    std::optional<std::vector<SharedRecord>> read();
    // With the lock: replaces the outbox's records (none: the file goes).
    bool write(const std::vector<SharedRecord> &records, QString *error);
    // With the lock: adds records the server refused to the file of refused records.
    bool setAside(const std::vector<SharedRecord> &refused, QString *error);
    QString movedAside() const { return m_movedAside; }
    QString path() const { return m_path; }

    // The records that wait now, in the outbox and beside it, read without the lock (the
    // files are only ever replaced whole).
    static int count(const QString &path);
    // The outbox's records now, read without the lock; none when it cannot be read.
    static std::optional<std::vector<SharedRecord>> peek(const QString &path);
    // "registry-outbox.refused.json" beside the outbox: records the server refused, in the
    // outbox's format.
    static QString refusedPath(const QString &path);
    // The files beside the outbox whose records are not sent: the refused records and
    // outboxes that could not be read and were moved aside.
    static QStringList setAsideFiles(const QString &path);

private:
    QStringList keptBeside() const;

    QString m_path;
    int m_lockWaitMs;
    FileLock m_lock;
    QString m_movedAside;
};
