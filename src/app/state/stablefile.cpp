#include "stablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

QString linkTargetPath(const QString &path)
{
    // The system gives up on longer chains of links too.
    constexpr int mostLinks = 40;
    QFileInfo info(path);
    for (int links = 0; info.isSymLink(); ++links) {
        if (links == mostLinks)
            return QString();
        info = QFileInfo(info.symLinkTarget());
    }
    return QDir::cleanPath(info.absoluteFilePath());
}

#ifdef Q_OS_UNIX

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Whether two looks at a file saw the same contents: a write in place changes its times, a
// cut its size, a replacement its inode.
bool unchanged(const struct stat &a, const struct stat &b)
{
#ifdef __APPLE__
    const auto &am = a.st_mtimespec, &bm = b.st_mtimespec, &ac = a.st_ctimespec, &bc = b.st_ctimespec;
#else
    const auto &am = a.st_mtim, &bm = b.st_mtim, &ac = a.st_ctim, &bc = b.st_ctim;
#endif
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && am.tv_sec == bm.tv_sec
           && am.tv_nsec == bm.tv_nsec && ac.tv_sec == bc.tv_sec && ac.tv_nsec == bc.tv_nsec;
}

} // namespace

StableRead readStableFile(const QString &path)
{
    StableRead result;
    // Without O_NONBLOCK opening a pipe waits for a writer, for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        result.outcome = code == ENOENT ? StableRead::Missing : StableRead::Failed;
        result.error = QStringLiteral("cannot read the file (%1)").arg(systemError(code));
        return result;
    }
    struct stat before {};
    struct stat after {};
    if (::fstat(fd, &before) != 0) {
        result.error = QStringLiteral("cannot read the file (%1)").arg(systemError(errno));
        ::close(fd);
        return result;
    }
    if (!S_ISREG(before.st_mode)) {
        ::close(fd);
        result.outcome = StableRead::NotRegular;
        result.error = S_ISDIR(before.st_mode) ? QStringLiteral("it is a folder, not a file")
                                               : QStringLiteral("it is not a regular file (a pipe or a device)");
        return result;
    }
    // One byte more than its size shows a file that grew meanwhile.
    const auto size = static_cast<qsizetype>(before.st_size);
    result.bytes.resize(size + 1);
    qsizetype got = 0;
    while (got < size + 1) {
        const ssize_t n = ::read(fd, result.bytes.data() + got, static_cast<std::size_t>(size + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = QStringLiteral("cannot read the file (%1)").arg(systemError(errno));
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    const bool stable = ::fstat(fd, &after) == 0 && unchanged(before, after) && got == size;
    ::close(fd);
    result.bytes.resize(got);
    result.outcome = stable ? StableRead::Read : StableRead::Changed;
    return result;
}

#else

StableRead readStableFile(const QString &path)
{
    StableRead result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.outcome = StableRead::Missing;
        return result;
    }
    if (!info.isFile()) {
        result.outcome = StableRead::NotRegular;
        result.error = info.isDir() ? QStringLiteral("it is a folder, not a file")
                                    : QStringLiteral("it is not a regular file (a pipe or a device)");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read the file (%1)").arg(file.errorString());
        return result;
    }
    const qint64 size = file.size();
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read the file (%1)").arg(file.errorString());
        result.bytes.clear();
        return result;
    }
    result.outcome = result.bytes.size() == size && file.size() == size ? StableRead::Read : StableRead::Changed;
    return result;
}

#endif
