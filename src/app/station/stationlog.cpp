#include "stationlog.h"

#include "boardpass.h"
#include "deviceregistry.h"
#include "stationlogline.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stationlog {

namespace {

StationLogEntry entryOf(const BoardPass &pass)
{
    StationLogEntry entry;
    entry.time = registryTimeNow().toStdString();
    entry.port = pass.port().toStdString();
    entry.deviceid = pass.deviceid().toStdString();
    entry.macaddress = pass.macaddress().toStdString();
    entry.stage = BoardPass::stageText(pass.stageReached()).toStdString();
    entry.result = pass.completed() ? "done" : "failed";
    QStringList reasons;
    if (!pass.completed())
        reasons << pass.result();
    if (pass.duplicate())
        reasons << QStringLiteral("device id met before in this batch, on %1").arg(pass.duplicateOf());
    if (const auto why = pass.notRecorded())
        reasons << QStringLiteral("not recorded in data.json: %1").arg(*why);
    entry.reason = reasons.join(QStringLiteral("; ")).toStdString();
    return entry;
}

bool writeAll(int fd, const std::string &text)
{
    // One write: appends of other passes and programs land before or after it, never inside.
    errno = 0;
    const ssize_t written = ::write(fd, text.data(), text.size());
    return written == static_cast<ssize_t>(text.size());
}

} // namespace

QString defaultPath()
{
    return QDir::current().filePath(fileName);
}

bool append(const QString &path, const BoardPass &pass, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    std::string text = stationLogLine(entryOf(pass));
    // A new file gets its header in the same write as its first line; only the program that
    // made the file writes it.
    // Non-blocking: a pipe in the file's place would hold the pass for ever; it is refused.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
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
    if (!writeAll(fd, text)) {
        const int writeErrno = errno;
        ::close(fd);
        return failed(QString::fromLocal8Bit(std::strerror(writeErrno ? writeErrno : EIO)));
    }
    // On the disk before the next board: a crash or power cut loses at most the running pass.
    const bool synced = ::fdatasync(fd) == 0;
    const int syncErrno = errno;
    ::close(fd);
    return synced || failed(QString::fromLocal8Bit(std::strerror(syncErrno)));
}

} // namespace stationlog
