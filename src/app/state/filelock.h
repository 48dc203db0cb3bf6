#pragma once
#include <QString>

#include <memory>

class QLockFile;

// A lock on a file beside shared data (the lock file at `path`, present while held), cheap to
// take and to drop: on POSIX systems a flock(2) lock, which the system drops when its holder
// dies and which QLockFile's own lock on the same file respects both ways; elsewhere a
// QLockFile (whose lock of a dead holder is taken over).
class FileLock
{
public:
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Tries for at most `milliseconds` (0: once).
    bool tryLock(int milliseconds);
    void unlock();
    bool locked() const;

private:
    QString m_path;
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_lock;
#else
    int m_fd = -1;
#endif
};
