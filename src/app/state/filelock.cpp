#include "filelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FileLock::FileLock(const QString &path) : m_path(path)
{
#ifdef Q_OS_WIN
    m_lock = std::make_unique<QLockFile>(path);
    // Only a dead holder's lock is taken over, never a slow one's.
    m_lock->setStaleLockTime(0);
#endif
}

FileLock::~FileLock()
{
    unlock();
}

#ifdef Q_OS_WIN

bool FileLock::tryLock(int milliseconds)
{
    return m_lock->tryLock(milliseconds);
}

void FileLock::unlock()
{
    m_lock->unlock();
}

bool FileLock::locked() const
{
    return m_lock->isLocked();
}

#else

namespace {

// Locks the file at `path` when it is free (-1 when another holds it). A holder removes it
// as it lets go, so a lock taken on a file that was removed meanwhile is no lock: the file
// now there is tried instead.
int lockOnce(const QByteArray &path)
{
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held{}, there{};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &there) == 0 && held.st_dev == there.st_dev
            && held.st_ino == there.st_ino)
            return fd;
        ::close(fd);
    }
}

} // namespace

bool FileLock::tryLock(int milliseconds)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        m_fd = lockOnce(path);
        if (m_fd >= 0)
            return true;
        if (deadline.hasExpired())
            return false;
        // Programs polling in step would keep meeting at the lock.
        QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
    }
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that no one locks a file that is no longer there.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::locked() const
{
    return m_fd >= 0;
}

#endif
