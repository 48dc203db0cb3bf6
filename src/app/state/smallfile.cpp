#include "smallfile.h"

#include <QFile>

std::optional<QByteArray> readSmallFile(const QString &path, QString *error, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the file (%1)").arg(file.errorString());
        return std::nullopt;
    }
    // Read one byte past the limit instead of trusting size(), which is 0 for some
    // special files.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read the file (%1)").arg(file.errorString());
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("the file is larger than %1 MiB").arg(maxBytes / (1024 * 1024));
        return std::nullopt;
    }
    return bytes;
}
