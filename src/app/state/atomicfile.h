#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// Replaces the file's content as one step: the bytes go to a temporary file beside it,
// which is flushed to disk and then renamed over the old one. On any failure the old file
// stays as it was and `error` (when given) says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The same for a content given in pieces, written one after the other.
bool writeFileAtomically(const QString &path, const QList<QByteArrayView> &pieces, QString *error = nullptr);

// The same for a content of any size made piece by piece: `produce` hands each piece to the
// writer it is given (which answers false once writing failed) and returns false to give up,
// leaving the old file as it was (then `error` holds the reason it set, or the write's).
using PieceWriter = std::function<bool(QByteArrayView piece)>;
bool writeFileAtomicallyStreamed(const QString &path, const std::function<bool(const PieceWriter &write, QString *error)> &produce,
                                 QString *error = nullptr);

// The notice that tells the user a file was not written: "Cannot write NAME: REASON".
QString writeFailedNotice(const QString &path, const QString &error);
