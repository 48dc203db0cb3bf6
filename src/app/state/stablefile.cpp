/*
 * Reads a whole file and tells whether its contents held still meanwhile, so that a caller does
 * not take a half-written file for a finished one. On Unix the file is examined through one
 * descriptor before and after the copy, and a large copy lands in mapped memory that the result
 * itself owns. Elsewhere Qt reads it and sizes alone are compared. The settled read repeats this
 * while the outcome is a change. Resolving links is separate: the reads do not go through it.
 */
#include "stablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

// Follows links at the end of the path one by one; links among its parent folders stay as written.
// Up to 40 are followed, and a 41st, as in a loop of links, gives an empty string. The last target
// need not exist.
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
    // The change time also counts, because a program can set the modification time back after
    // writing.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && am.tv_sec == bm.tv_sec
           && am.tv_nsec == bm.tv_nsec && ac.tv_sec == bc.tv_sec && ac.tv_nsec == bc.tv_nsec;
}

// Room for a copy of `size` bytes. A large registry goes into memory taken in 2 MiB pages:
// filling fresh memory of small pages costs a fault every 4 KiB, which made the copy three
// times slower than the splice itself.
char *copyRoom(StableRead &result, qsizetype size)
{
    constexpr std::size_t hugePage = 2 << 20;
    if (static_cast<std::size_t>(size) < 2 * hugePage) {
        result.bytes.resize(size);
        return result.bytes.data();
    }
    // Rounded up to whole huge pages, with one more mapped because mmap aligns only to small
    // pages: 5 MiB gives a length of 6 MiB and a mapping of 8 MiB, so an aligned start always
    // fits.
    const std::size_t length = (static_cast<std::size_t>(size) + hugePage - 1) / hugePage * hugePage;
    void *mapped = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The storage stays null here, which tells the reader that the bytes are in the array.
    if (mapped == MAP_FAILED) {
        result.bytes.resize(size);
        return result.bytes.data();
    }
    // Unmapping needs the address and length that mmap gave, not the aligned pointer returned
    // below.
    result.storage = std::shared_ptr<void>(mapped, [length, hugePage](void *p) { ::munmap(p, length + hugePage); });
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    char *aligned = reinterpret_cast<char *>((address + hugePage - 1) / hugePage * hugePage);
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return aligned;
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
    // The type is taken from the open descriptor, so it belongs to the very file read below, even
    // if the path is replaced meanwhile.
    if (!S_ISREG(before.st_mode)) {
        ::close(fd);
        result.outcome = StableRead::NotRegular;
        result.error = S_ISDIR(before.st_mode) ? QStringLiteral("it is a folder, not a file")
                                               : QStringLiteral("it is not a regular file (a pipe or a device)");
        return result;
    }
    // One byte more than its size shows a file that grew meanwhile.
    const auto size = static_cast<qsizetype>(before.st_size);
    char *room = copyRoom(result, size + 1);
    qsizetype got = 0;
    // A read may return less than asked, so it goes on until the end or the extra byte. A 100-byte
    // file asks for 101: 100 means it did not grow, 101 that it did.
    while (got < size + 1) {
        const ssize_t n = ::read(fd, room + got, static_cast<std::size_t>(size + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = QStringLiteral("cannot read the file (%1)").arg(systemError(errno));
            result.bytes.clear();
            result.storage.reset();
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    const bool stable = ::fstat(fd, &after) == 0 && unchanged(before, after) && got == size;
    ::close(fd);
    // The array only points into the mapping, without a copy, so its bytes are valid only while
    // the storage is held.
    if (result.storage)
        result.bytes = QByteArray::fromRawData(room, got);
    else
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
    // The size at opening, the bytes read and the size afterwards must all agree.
    result.outcome = result.bytes.size() == size && file.size() == size ? StableRead::Read : StableRead::Changed;
    return result;
}

#endif

StableRead readSettledFile(const QString &path, int attempts)
{
    StableRead read = readStableFile(path);
    // The first read counts as an attempt: 3 means at most two repeats, without a pause, and the
    // last result is returned even if still changed.
    for (int attempt = 1; attempt < attempts && read.outcome == StableRead::Changed; ++attempt)
        read = readStableFile(path);
    return read;
}
