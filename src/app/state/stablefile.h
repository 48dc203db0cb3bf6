#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

// The file that `path` names once its symbolic links are followed: the one a write through
// the path replaces (QSaveFile follows links too), and so the one to lock. The path itself
// when it is no link; "" when its links go round in a loop.
QString linkTargetPath(const QString &path);

struct StableRead {
    enum Outcome { Read, Missing, NotRegular, Changed, Failed };
    Outcome outcome = Failed;
    QByteArray bytes;  // the whole file, for Read
    std::shared_ptr<void> storage; // the memory `bytes` lies in when it is not its own
    QString error;     // why, for NotRegular and Failed
};

// A whole file copied into memory, so that another program cutting or rewriting it cannot
// reach the bytes being worked on (a mapped file that shrinks kills its reader); Changed when
// it changed while it was read. A pipe, device or folder is refused without waiting on it.
StableRead readStableFile(const QString &path);
// The same, read again while the file changes under the reading (a pass ending as it is read,
// say), at most `attempts` times in all.
StableRead readSettledFile(const QString &path, int attempts = 3);
