#pragma once
#include <QFile>
#include <QString>

// What a test's stand-in programs left behind, told by the system: a stand-in writes its
// process id (`echo $$ > flasher.pid`, `sleep 600 & echo $! > child.pid`) and the test asks
// whether that process still runs.
namespace childprocesses {

// The id written in `path`; 0 when there is none (yet).
inline qint64 idIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// The process runs: it exists and is no zombie waiting to be reaped (an ended process whose
// parent ended too may wait for a reaper a while).
inline bool runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() && text.at(end + 2) != 'Z' && text.at(end + 2) != 'X';
}

} // namespace childprocesses
