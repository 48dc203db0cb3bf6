// The keys file: the server token, password and host the maker hands out. Loading it shows
// no message; the token and password are never logged or shown (the drawer masks the key).
#include "workfiles.h"

#include "keysfile.h"
#include "savedwork.h"

#include <QFile>

namespace {
const QString keysFileExtension = QStringLiteral(".json");
}

void WorkFiles::loadKeys()
{
    pickFileToRead(keysFileExtension, &WorkFiles::readKeysFile);
}

void WorkFiles::readKeysFile(const QString &path)
{
    // A file refused whole is said, with why: the user would otherwise register with the old
    // keys, or not at all, without knowing.
    std::string refusal;
    const auto read = readKeysFileAt(QFile::encodeName(path).toStdString(), &refusal);
    if (!read) {
        emit notice(QString::fromStdString(refusal));
        return;
    }
    m_savedWork->takeKeysFile(*read);
}
