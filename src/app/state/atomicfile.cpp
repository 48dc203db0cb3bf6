#include "atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Puts the written bytes on the disk and the file in place. commit() notices neither its own
// final flush failing nor the disk refusing the data at fsync (a full disk would leave a
// cut-off file in place of the old one), so both are done and checked first.
bool finish(QSaveFile &file)
{
    return file.flush() && ::fsync(file.handle()) == 0 && file.commit();
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeFileAtomically(path, QList<QByteArrayView>{QByteArrayView(bytes)}, error);
}

bool writeFileAtomically(const QString &path, const QList<QByteArrayView> &pieces, QString *error)
{
    QSaveFile file(path);
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArrayView piece : pieces)
        written = written && file.write(piece.data(), piece.size()) == piece.size();
    written = written && finish(file);
    if (!written) {
        // The file's own text is often just "Unknown error" after a failed flush.
        const int code = errno;
        if (error)
            *error = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
        file.cancelWriting();
    }
    return written;
}

bool writeFileAtomicallyStreamed(const QString &path,
                                 const std::function<bool(const PieceWriter &write, QString *error)> &produce,
                                 QString *error)
{
    QSaveFile file(path);
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    // The producer may do more (read a server) after a write failed: the write's own reason
    // is kept before anything else sets errno.
    int writeErrno = 0;
    const PieceWriter write = [&file, &written, &writeErrno](QByteArrayView piece) {
        const bool was = written;
        written = written && file.write(piece.data(), piece.size()) == piece.size();
        if (was && !written)
            writeErrno = errno;
        return written;
    };
    QString reason;
    const bool produced = written && produce(write, &reason);
    written = written && produced && finish(file);
    if (!written) {
        const int code = writeErrno != 0 ? writeErrno : errno;
        if (error)
            *error = !reason.isEmpty() ? reason
                     : code != 0       ? QString::fromLocal8Bit(std::strerror(code))
                                       : file.errorString();
        file.cancelWriting();
    }
    return written;
}

QString writeFailedNotice(const QString &path, const QString &error)
{
    return QStringLiteral("Cannot write %1: %2").arg(QFileInfo(path).fileName(), error);
}
