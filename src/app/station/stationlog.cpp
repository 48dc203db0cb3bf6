#include "stationlog.h"

#include "boardpass.h"
#include "deviceregistry.h"
#include "linetexts.h"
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

// A board done before and run again on purpose: its line is no second board.
const QString rerunText = QStringLiteral("re-run");

// The result column: "done", "failed" or "stopped" (a board removed mid-pass failed).
std::string resultOf(const BoardPass &pass)
{
    if (pass.completed())
        return "done";
    return pass.stopped() ? "stopped" : "failed";
}

StationLogEntry entryOf(const BoardPass &pass)
{
    StationLogEntry entry;
    entry.time = registryTimeNow().toStdString();
    entry.port = pass.port().toStdString();
    entry.deviceid = pass.deviceid().toStdString();
    entry.macaddress = pass.macaddress().toStdString();
    entry.stage = BoardPass::stageText(pass.stageReached()).toStdString();
    entry.result = resultOf(pass);
    QStringList reasons;
    if (pass.isRerun())
        reasons << rerunText;
    if (pass.boardRemoved())
        reasons << linetext::boardRemoved(BoardPass::stageText(pass.failedStage()), pass.leftText());
    if (!pass.completed())
        reasons << pass.result();
    if (pass.duplicate())
        reasons << QStringLiteral("device id met before in this batch, on %1").arg(pass.duplicateOf());
    if (const auto why = pass.notRecorded())
        reasons << QStringLiteral("not recorded in data.json: %1").arg(*why);
    entry.reason = reasons.join(QStringLiteral("; ")).toStdString();
    return entry;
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

bool append(const QString &path, const BoardPass &pass, QString *error)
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
