#pragma once
#include "httpclient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What the registration request is made of, apart from sending it.
namespace registration {

inline const QString defaultPath = QStringLiteral("/devices/winsert");
inline const QString serverPath = QStringLiteral("/admininsert/devices/winsertv2");

// https://<defaultHost>/devices/winsert when `server` is "", otherwise
// https://<server>/admininsert/devices/winsertv2. Either host text must be a plain host
// with an optional port; anything else gives no address.
std::optional<QUrl> url(const QString &server, const QString &defaultHost);

// The form fields in their order, each value percent-encoded as UTF-8. QUrlQuery would
// leave "+" as it is, which the server reads as a blank.
struct Fields {
    QString api;
    QString key;   // the device key
    QString name;  // the device name, sent also when empty
    QString hash;
    QString type;  // the description's JSON text, the very text that was hashed
};
QByteArray formBody(const Fields &fields);

// The request headers "key" and "password" plus the form's content type. No value when a
// credential holds a line break or another control character, which would let it write
// headers of its own.
std::optional<QList<QPair<QByteArray, QByteArray>>> headers(const QString &serverKey, const QString &password);

}
