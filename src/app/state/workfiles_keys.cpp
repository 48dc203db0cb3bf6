// The keys file: the server token, password and host the maker hands out. Loading it shows
// no message; the token and password are never logged or shown (the drawer masks the key).
#include "workfiles.h"

#include "savedwork.h"
#include "smallfile.h"

#include <QFileInfo>

namespace {
const QString keysFileExtension = QStringLiteral(".json");

QString unusableKeysFile(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 cannot be used as a keys file: %2").arg(QFileInfo(path).fileName(), reason);
}
}

// A file refused whole is said, with why: the user would otherwise register with the old
// keys, or not at all, without knowing.
KeysFileLoad loadKeysFile(const QString &path)
{
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes)
        return {std::nullopt, unusableKeysFile(path, readError)};
    std::string refusal;
    auto read = readKeysFile(std::string_view(bytes->constData(), std::size_t(bytes->size())), &refusal);
    if (!read)
        return {std::nullopt, unusableKeysFile(path, QString::fromStdString(refusal))};
    if (!read->token)
        return {std::nullopt, unusableKeysFile(path, QStringLiteral("it has no \"token\" text"))};
    return {std::move(read), QString()};
}

void WorkFiles::loadKeys()
{
    pickFileToRead(keysFileExtension, &WorkFiles::readKeysFile);
}

void WorkFiles::readKeysFile(const QString &path)
{
    const KeysFileLoad load = loadKeysFile(path);
    if (!load.read) {
        emit notice(load.refusal);
        return;
    }
    m_savedWork->takeKeysFile(*load.read);
}
