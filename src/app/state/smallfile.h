#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Reads a small file the user picked (backup, keys file) whole. No value when it cannot be
// read or is larger than `maxBytes`; `error` then says why.
inline constexpr qint64 maxUserFileBytes = 16 * 1024 * 1024;
std::optional<QByteArray> readSmallFile(const QString &path, QString *error = nullptr,
                                        qint64 maxBytes = maxUserFileBytes);
