// The keys file: the server token, password and host the maker hands out. Loading it shows
// no message; the token and password are never logged or shown (the drawer masks the key).
#include "configstate.h"

#include "filedialogs.h"
#include "keysfile.h"
#include "smallfile.h"

#include <QPointer>

#include <QFileInfo>

namespace {
const QString keysFileExtension = QStringLiteral(".json");

QString unusableKeysFile(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 cannot be used as a keys file: %2").arg(QFileInfo(path).fileName(), reason);
}
}

void ConfigState::_pickFilekeys()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->openFile(keysFileExtension, [self](const QString &path) {
        if (self && !path.isEmpty())
            self->loadKeysFile(path);
    });
}

// Fields are set as they are read; a file that ends early keeps what it gave for this run
// but stores nothing. Only a file with token, password and server is stored, and only
// when token and password are both filled in. A file refused whole is said, with why: the
// user would otherwise register with the old keys, or not at all, without knowing.
void ConfigState::loadKeysFile(const QString &path)
{
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        emit notice(unusableKeysFile(path, readError));
        return;
    }
    std::string refusal;
    const auto read = readKeysFile(std::string_view(bytes->constData(), std::size_t(bytes->size())), &refusal);
    if (!read) {
        emit notice(unusableKeysFile(path, QString::fromStdString(refusal)));
        return;
    }
    if (!read->token) {
        emit notice(unusableKeysFile(path, QStringLiteral("it has no \"token\" text")));
        return;
    }
    m_credentialsFromKeysFile = true;
    m_serverKey = QString::fromStdString(*read->token);
    if (read->password)
        m_password = QString::fromStdString(*read->password);
    if (!read->server)
        return;
    m_server = QString::fromStdString(*read->server);
    if (m_serverKey.isEmpty() || m_password.isEmpty())
        return;
    storeCredentials();
    emit changed();
}

void ConfigState::useCredentials(const QString &serverKey, const QString &password, const QString &server)
{
    m_serverKey = serverKey;
    m_password = password;
    m_server = server;
}
