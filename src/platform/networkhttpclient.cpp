#include "networkhttpclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>


namespace {

// Reads the certificates of each file; a file that gives none is an error, since going on
// without it would only turn into a puzzling TLS failure later.
std::optional<QList<QSslCertificate>> loadCaFiles(const QStringList &files, QString &error)
{
    QList<QSslCertificate> certificates;
    for (const QString &file : files) {
        if (file.isEmpty())
            continue;
        const QList<QSslCertificate> read = QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (read.isEmpty()) {
            error = QStringLiteral("cannot read a certificate authority from %1").arg(file);
            return std::nullopt;
        }
        certificates += read;
    }
    return certificates;
}

// Calls `done` once from the event loop, never from inside post().
void answerLater(QObject *context, HttpClient::Done done, HttpClient::Result result)
{
    QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] { done(result); });
}

// The errors of the connection and the proxy, as opposed to those Qt derives from an HTTP
// status the server did send.
bool connectionFailed(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

NetworkHttpClient::NetworkHttpClient(QStringList extraCaFiles, QObject *parent)
    : QObject(parent), m_extraCaFiles(std::move(extraCaFiles))
{
}

NetworkHttpClient::~NetworkHttpClient()
{
    // A kept-alive TLS connection lives in the network thread and is freed there only if the
    // thread still runs when the cache lets it go: clear the cache before the thread stops,
    // or a program that ends right after an answer leaks the connection.
    m_network.clearConnectionCache();
}

void NetworkHttpClient::post(const Request &request, Done done)
{
    if (!request.url.isValid() || request.url.scheme() != QLatin1String("https") || request.url.host().isEmpty()) {
        answerLater(this, std::move(done), {std::nullopt, QStringLiteral("not an HTTPS address")});
        return;
    }
    QString caError;
    const auto extraCas = loadCaFiles(m_extraCaFiles + QStringList{request.extraCaFile}, caError);
    if (!extraCas) {
        answerLater(this, std::move(done), {std::nullopt, caError});
        return;
    }

    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(request.timeoutSeconds * 1000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCas->isEmpty())
        tls.addCaCertificates(*extraCas);
    networkRequest.setSslConfiguration(tls);

    QNetworkReply *reply = m_network.post(networkRequest, request.body);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Any status the server sent is an answer, 4xx and 5xx included: its body is the
        // server's own explanation. An answer cut off by the connection (its head read, its
        // body not) is no answer: showing half a body would pass a broken line off as the
        // server's words.
        if (status.isValid() && status.toInt() > 0 && !connectionFailed(reply->error()))
            done({HttpClient::Answer{status.toInt(), reply->readAll()}, QString()});
        else
            done({std::nullopt, reply->errorString()});
    });
}
