// The keys file: the server token, password and host the maker hands out. Loading it shows
// no message; the token and password are never logged or shown (the drawer masks the key).
#include "configstate.h"

#include "filedialogs.h"
#include "keysfile.h"
#include "smallfile.h"

#include <QPointer>

namespace {
const QString keysFileExtension = QStringLiteral(".json");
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
// when token and password are both filled in.
void ConfigState::loadKeysFile(const QString &path)
{
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return;
    const auto read = readKeysFile(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    if (!read || !read->token)
        return;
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
