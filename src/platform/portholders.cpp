/*
 * Answers two separate questions about a serial port. heldByAnotherProcess() walks the numbered
 * folders of /proc and compares the device behind each process's descriptors with the port's.
 * whyRefused() opens the device itself and has openErrorOf() sort the system's error into a
 * PortOpenError.
 */
#include "portholders.h"

#include <QFile>

#include <string>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace portholders {

#ifdef Q_OS_LINUX
namespace {

// Picks the processes out of /proc and the descriptors out of fd/, leaving out "." and "..".
bool isNumber(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Whether one of the process's descriptors is the device `device`. The links in fd/ are
// read before any is followed: following one to a file on a dead network share could hang,
// so only those naming something in /dev are looked at.
bool processHolds(int procFolder, const char *pid, dev_t device)
{
    const int fdFolder = ::openat(procFolder, (std::string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0)
        return false;  // gone, or another user's
    DIR *fds = ::fdopendir(fdFolder);
    if (!fds) {
        ::close(fdFolder);
        return false;
    }
    bool holds = false;
    while (const dirent *entry = ::readdir(fds)) {
        if (!isNumber(entry->d_name))
            continue;
        // Room for the start of the link is enough: readlinkat() cuts a longer target short and
        // adds no NUL, and only the first five bytes are compared. A failed read gives -1 and is
        // skipped by the length test.
        char target[16];
        const ssize_t length = ::readlinkat(fdFolder, entry->d_name, target, sizeof target);
        if (length < 5 || std::memcmp(target, "/dev/", 5) != 0)
            continue;
        struct stat file {};
        // Flags of 0 follow the link to the device. Comparing device numbers rather than names
        // finds the port even when it was opened through another name, such as a symbolic link.
        if (::fstatat(fdFolder, entry->d_name, &file, 0) == 0 && S_ISCHR(file.st_mode) && file.st_rdev == device) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

} // namespace
#endif

bool heldByAnotherProcess(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat port {};
    if (::stat(QFile::encodeName(path).constData(), &port) != 0 || !S_ISCHR(port.st_mode))
        return false;
    const int procFolder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFolder < 0)
        return false;
    // From here the DIR owns the descriptor and closedir() closes it; it is closed by hand only
    // when fdopendir() fails.
    DIR *processes = ::fdopendir(procFolder);
    if (!processes) {
        ::close(procFolder);
        return false;
    }
    const std::string self = std::to_string(::getpid());
    bool held = false;
    while (const dirent *entry = ::readdir(processes)) {
        if (isNumber(entry->d_name) && entry->d_name != self && processHolds(procFolder, entry->d_name, port.st_rdev)) {
            held = true;
            break;
        }
    }
    ::closedir(processes);
    return held;
#else
    Q_UNUSED(path);
    return false;
#endif
}

PortOpenError openErrorOf(int systemError)
{
#ifdef Q_OS_UNIX
    switch (systemError) {
    case 0:
        return PortOpenError::none;
    case EBUSY:
        return PortOpenError::busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortOpenError::permission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortOpenError::notFound;
    default:
        return PortOpenError::other;
    }
#else
    return systemError == 0 ? PortOpenError::none : PortOpenError::other;
#endif
}

PortOpenError whyRefused(const QString &path)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the program's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return openErrorOf(errno);
    ::close(fd);
    return PortOpenError::busy;
#else
    Q_UNUSED(path);
    return PortOpenError::permission;
#endif
}

} // namespace portholders
