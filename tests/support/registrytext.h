#pragma once
#include <QByteArray>
#include <QString>

// The registry text with each entry's upload time checked and taken out: the time is now.
// A time that is not a UTC time of the last ten minutes turns the text into a marked one,
// so a comparison with the expected text fails and shows it.
QString withoutUploadTimes(const QByteArray &text);
