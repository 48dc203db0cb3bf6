#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

// The shared registry's connection URI: what the program refuses in it, and what it adds to
// it before libpq connects.

// Why `uri` cannot be used, without connecting: not a connection URI, one that holds a
// password or a NUL; "" when it can. The words never repeat the address, which may hold a
// password.
QString registryAddressProblem(const QString &uri);

// libpq's words about an address it could not read, without what they quote of it.
QString registryAddressRefusal(const QString &libpqText);

// libpq's keywords and values for a login to `uri`. Before the address come defaults it may
// change: bounds from `timeLimitMs` for a TCP server that stops answering, and, for any host
// other than this computer, TLS with the server's certificate checked (against `caFile`, or
// the system's certificate authorities), so a password never travels in the clear. After it
// comes `password` (none when "").
class RegistryLoginOptions
{
public:
    RegistryLoginOptions(const QString &uri, const QString &password, const QString &caFile, int timeLimitMs);
    // Null-terminated lists for PQconnectStartParams; valid while this object lives.
    const char *const *keywords() const { return m_keywords.data(); }
    const char *const *values() const { return m_values.data(); }

private:
    void add(const char *keyword, const QByteArray &value);
    std::vector<QByteArray> m_texts;
    std::vector<const char *> m_keywords, m_values;
};

// The host names a connection to `uri` goes to are all this computer (a Unix socket, a
// loopback address, "localhost"): no other machine sees what travels.
bool registryAddressIsLocal(const QString &uri);
