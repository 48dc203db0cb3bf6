/*
 * Builds the address, form body and headers of a registration request without sending anything.
 * url() and headers() give no value for text they refuse, so a caller must check both before
 * sending.
 */
#include "registrationrequest.h"

#include "keysfile.h"

namespace registration {

std::optional<QUrl> url(const QString &server, const QString &defaultHost)
{
    const QString host = server.isEmpty() ? defaultHost : server;
    if (host.isEmpty() || !isValidServerText(host.toStdString()))
        return std::nullopt;
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setAuthority(host, QUrl::StrictMode);
    // The path follows `server`, not the host: naming the default host as `server` still gives
    // serverPath.
    address.setPath(server.isEmpty() ? defaultPath : serverPath);
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return std::nullopt;
    return address;
}

QByteArray formBody(const Fields &fields)
{
    const std::pair<const char *, const QString *> ordered[] = {
        {"api", &fields.api}, {"key", &fields.key}, {"name", &fields.name}, {"hash", &fields.hash}, {"type", &fields.type}};
    QByteArray body;
    for (const auto &[field, value] : ordered) {
        // An empty value still leaves its field name and "=", and the name "A+B 1" becomes
        // "name=A%2BB%201".
        if (!body.isEmpty())
            body += '&';
        body += field;
        body += '=';
        body += QUrl::toPercentEncoding(*value);
    }
    return body;
}

namespace {
bool safeHeaderValue(const QString &value)
{
    // A tab is refused too, as 0x09 lies below 0x20; letters beyond ASCII pass and go out as
    // UTF-8.
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}
}

std::optional<QList<QPair<QByteArray, QByteArray>>> headers(const QString &serverKey, const QString &password)
{
    if (!safeHeaderValue(serverKey) || !safeHeaderValue(password))
        return std::nullopt;
    return QList<QPair<QByteArray, QByteArray>>{
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"key", serverKey.toUtf8()},
        {"password", password.toUtf8()},
    };
}

}
