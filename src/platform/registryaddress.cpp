#include "registryaddress.h"

#include "pgsession.h"
#include "sharedregistry.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStringList>

#include <map>
#include <string>

namespace {

// The certificate authorities of the system, which libpq 15 cannot be told to use by name.
const char *const systemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// The values the address gives, by keyword; empty when it is not one.
std::map<std::string, QString> addressValues(const QString &uri)
{
    std::map<std::string, QString> values;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), nullptr);
    if (!options)
        return values;
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (option->val && *option->val)
            values[option->keyword] = QString::fromUtf8(option->val);
    PQconninfoFree(options);
    return values;
}

bool isLocalHost(const QString &host)
{
    // A folder or an abstract name is a Unix socket.
    if (host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'))
        || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString valueOr(const std::map<std::string, QString> &values, const char *keyword, const char *environment)
{
    const auto found = values.find(keyword);
    return found != values.end() ? found->second : qEnvironmentVariable(environment);
}

} // namespace

QString sharedRegistryPasswordRefusal()
{
    return QStringLiteral("The registry address holds a password; take it out of the address and keep it in the "
                          "credential store (key \"registryPassword\"), or in libpq's password file (~/.pgpass, or "
                          "the file PGPASSFILE names) or service file (~/.pg_service.conf, or PGSERVICEFILE)");
}

QString registryAddressRefusal(const QString &libpqText)
{
    // libpq quotes the part it could not read, which may be a password, or the whole address:
    // everything from the first quotation mark to the last goes.
    QString text = libpqText;
    const qsizetype first = text.indexOf(QLatin1Char('"'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('"'));
    if (first >= 0)
        text = text.left(first) + (last > first ? QStringLiteral("\"…\"") + text.mid(last + 1) : QString());
    return QStringLiteral("The registry address is not a PostgreSQL connection URI (%1)").arg(text.trimmed());
}

QString registryAddressProblem(const QString &uri)
{
    if (uri.contains(QChar(0)))
        return QStringLiteral("The registry address holds a NUL character (U+0000)");
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &parseError);
    if (!options) {
        const QString problem = registryAddressRefusal(
                parseError ? libpqText(parseError) : QStringLiteral("out of memory"));
        PQfreemem(parseError);
        return problem;
    }
    bool holdsPassword = false;
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            holdsPassword = true;
    PQconninfoFree(options);
    return holdsPassword ? sharedRegistryPasswordRefusal() : QString();
}

bool registryAddressIsLocal(const QString &uri)
{
    const auto values = addressValues(uri);
    // The host the address names decides, even when "hostaddr" gives the number to use.
    QString hosts = valueOr(values, "host", "PGHOST");
    if (hosts.isEmpty())
        hosts = valueOr(values, "hostaddr", "PGHOSTADDR");
    for (const QString &host : hosts.split(QLatin1Char(',')))
        if (!host.isEmpty() && !isLocalHost(host.trimmed()))
            return false;
    return true;
}

RegistryLoginOptions::RegistryLoginOptions(const QString &uri, const QString &password, const QString &caFile,
                                           int timeLimitMs)
{
    const int seconds = std::max(1, timeLimitMs / 1000);
    // A TCP server that stops answering is found out within the time limit (ignored on a
    // Unix socket, where the program's own deadline bounds every wait).
    add("connect_timeout", QByteArray::number(std::max(2, seconds)));
    add("keepalives", "1");
    add("keepalives_idle", QByteArray::number(std::max(1, seconds / 2)));
    add("keepalives_interval", QByteArray::number(std::max(1, seconds / 6)));
    add("keepalives_count", "3");
    add("tcp_user_timeout", QByteArray::number(std::max(1000, timeLimitMs)));
    add("application_name", "daz-uvezer");
    add("client_encoding", "UTF8");
    const auto values = addressValues(uri);
    QString sslmode = values.count("sslmode") ? values.at("sslmode") : QString();
    if (sslmode.isEmpty() && !registryAddressIsLocal(uri)) {
        sslmode = QStringLiteral("verify-full");
        add("sslmode", sslmode.toUtf8());
    }
    const bool verifies = sslmode == QLatin1String("verify-full") || sslmode == QLatin1String("verify-ca");
    if (verifies && !values.count("sslrootcert") && qEnvironmentVariableIsEmpty("PGSSLROOTCERT")) {
        // libpq's own default file when the user keeps one, otherwise the system's authorities.
        if (!caFile.isEmpty())
            add("sslrootcert", QFile::encodeName(caFile));
        else if (!QFile::exists(QDir::homePath() + QStringLiteral("/.postgresql/root.crt")))
            add("sslrootcert", systemCaBundle);
    }
    // Those above are defaults the address may change; the password after it is the
    // credential store's, which the address cannot hold.
    add("dbname", uri.toUtf8());
    if (!password.isEmpty())
        add("password", password.toUtf8());
    m_keywords.push_back(nullptr);
    m_values.push_back(nullptr);
}

void RegistryLoginOptions::add(const char *keyword, const QByteArray &value)
{
    // A QByteArray's bytes stay where they are when the vector moves it.
    m_texts.push_back(value);
    m_keywords.push_back(keyword);
    m_values.push_back(m_texts.back().constData());
}
