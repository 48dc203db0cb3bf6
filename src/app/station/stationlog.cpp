#include "stationlog.h"

#include "stationlogline.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stationlog {

namespace {

StationLogEntry entryOf(const PassRecord &pass)
{
    return {pass.recordedAt, pass.port,    pass.deviceId, pass.mac,     pass.stage,  pass.result,
            pass.reason,     pass.station, pass.operatorName, pass.adapter, pass.recipe, pass.durations};
}

// Appends `text` in one write: appends of other passes and programs land before or after it,
// never inside. A line that did not reach the disk whole is taken back, so the file holds
// whole lines only and the next line does not join a cut one. 0, or the reason (errno).
int appendWhole(int fd, const std::string &text)
{
    const auto size = static_cast<ssize_t>(text.size());
    errno = 0;
    ssize_t written = ::write(fd, text.data(), text.size());
    int reason = errno;
    if (written > 0 && written < size) {
        // A short write says nothing of why: the rest, written again, meets the reason (a full
        // disk's "No space left on device").
        errno = 0;
        const ssize_t more = ::write(fd, text.data() + written, static_cast<std::size_t>(size - written));
        reason = errno;
        written += std::max<ssize_t>(more, 0);
    }
    // On the disk before the next board: a crash or power cut loses at most the running pass.
    if (written == size) {
        if (::fdatasync(fd) == 0)
            return 0;
        reason = errno;
    }
    if (written > 0) {
        // O_APPEND left the offset at the end of what went out.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= written)
            (void)::ftruncate(fd, end - written);
    }
    return reason != 0 ? reason : EIO;
}

} // namespace

QString defaultPath()
{
    return QDir::current().filePath(fileName);
}

bool append(const QString &path, const PassRecord &pass, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    std::string text = stationLogLine(entryOf(pass));
    // A new file gets its header in the same write as its first line; only the program that
    // made the file writes it.
    // Non-blocking: a pipe in the file's place would hold the pass for ever; it is refused.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0644);
    const bool made = fd >= 0;
    if (made)
        text = stationLogHeader() + text;
    else if (errno == EEXIST)
        fd = ::open(name.constData(), flags);
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (fd < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("it is not a regular file"));
    }
    const int reason = appendWhole(fd, text);
    // A file made here that took nothing goes again: the next line must come with the header.
    if (reason != 0 && made && ::fstat(fd, &info) == 0 && info.st_size == 0)
        ::unlink(name.constData());
    ::close(fd);
    return reason == 0 || failed(QString::fromLocal8Bit(std::strerror(reason)));
}

} // namespace stationlog
