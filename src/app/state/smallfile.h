#pragma once
#include <QByteArray>
#include <QString>

#include "wholefile.h"

#include <optional>

// Reads a small file the user picked (backup, keys file) whole. No value when it cannot be
// read or is larger than `maxBytes`; `error` then says why.
std::optional<QByteArray> readSmallFile(const QString &path, QString *error = nullptr,
                                        qint64 maxBytes = qint64(maxUserFileBytes));
