#pragma once
#include <QByteArray>
#include <QString>

// The whole content of a file; empty when it cannot be read.
QByteArray readAll(const QString &path);
// Writes the file whole, not atomically: for setting up fixtures.
bool writeAll(const QString &path, const QByteArray &bytes);
