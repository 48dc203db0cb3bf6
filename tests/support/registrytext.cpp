/*
 * Makes registry texts comparable by removing the upload times once each has passed a check.
 */
#include "registrytext.h"

#include <QDateTime>
#include <QRegularExpression>

QString withoutUploadTimes(const QByteArray &text)
{
    static const QRegularExpression time(QStringLiteral(R"re(,"uploaded":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")re"));
    QString result = QString::fromUtf8(text);
    for (auto match = time.globalMatch(result); match.hasNext();) {
        const QDateTime at = QDateTime::fromString(match.next().captured(1), Qt::ISODate);
        // The distance counts both ways: 600 seconds behind or ahead passes, 601 gives the marked
        // text.
        if (!at.isValid() || qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) > 600)
            return QStringLiteral("bad upload time in ") + result;
    }
    return result.remove(time);
}
