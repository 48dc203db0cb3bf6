#include "atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeFileAtomically(path, QList<QByteArrayView>{QByteArrayView(bytes)}, error);
}

bool writeFileAtomically(const QString &path, const QList<QByteArrayView> &pieces, QString *error)
{
    QSaveFile file(path);
    // commit() does not notice when its own final flush fails (a full disk would leave a
    // cut-off file in place of the old one), so flush first and check.
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArrayView piece : pieces)
        written = written && file.write(piece.data(), piece.size()) == piece.size();
    written = written && file.flush() && file.commit();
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
    const PieceWriter write = [&file, &written](QByteArrayView piece) {
        written = written && file.write(piece.data(), piece.size()) == piece.size();
        return written;
    };
    QString reason;
    const bool produced = written && produce(write, &reason);
    written = written && produced && file.flush() && file.commit();
    if (!written) {
        const int code = errno;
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
