/*
 * Makes throw-away certificates with openssl and serves HTTPS with them on the local host. Each
 * accepted socket gathers its bytes until one whole request is there, which is recorded and then
 * answered at once, after a delay, or when the held ones are released. Status, body and cut are
 * read when the answer is written, not when the request arrives, so a test can change them in
 * between. An answer ends its connection, so a socket carries one request.
 */
#include "testhttpsserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QtDebug>

#include <utility>

namespace {

bool runOpenssl(const QString &dir, const QStringList &args)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.start(QStringLiteral("openssl"), args);
    // The wait also fails when the program could not be started or runs longer than 60 seconds. A
    // crash is told apart from a normal end first, as the exit code means something only after a
    // normal end.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning() << "openssl" << args << "failed:" << openssl.readAllStandardError();
        return false;
    }
    return true;
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

std::optional<TestCertificates> TestCertificates::generate(const QString &dir)
{
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(dir + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly))
        return std::nullopt;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:registry.test\n"
              "basicConstraints=CA:FALSE\n"
              "extendedKeyUsage=serverAuth\n");
    // Closed before openssl runs, so that the buffered lines are on disk when the signing step
    // reads them.
    ext.close();
    // The steps build on each other: the authority's key and certificate, the server's request,
    // then the signing that needs both. The first failure skips the rest. The untrusted
    // certificate names the same address as the server's, so a client that refuses it does so for
    // its signer and not for its name.
    const bool made
        = runOpenssl(dir, QStringList{"req", "-x509"} + ec
                              + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                            "/CN=DAZ Uvezer Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
          && runOpenssl(dir, QStringList{"req"} + ec
                                 + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
          && runOpenssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"})
          && runOpenssl(dir, QStringList{"req", "-x509"} + ec
                                 + QStringList{"-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2",
                                               "-subj", "/CN=127.0.0.1", "-addext",
                                               "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (!made)
        return std::nullopt;
    return TestCertificates{dir,
                            dir + "/ca.pem",
                            dir + "/server.pem",
                            dir + "/server.key",
                            dir + "/untrusted.pem",
                            dir + "/untrusted.key"};
}

TestHttpsServer::TestHttpsServer(const QString &certFile, const QString &keyFile, QObject *parent) : QObject(parent)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const auto certs = QSslCertificate::fromPath(certFile);
    if (!certs.isEmpty())
        tls.setLocalCertificate(certs.first());
    QFile key(keyFile);
    if (key.open(QIODevice::ReadOnly))
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
    // Set before listening, so that the first handshake already has the certificate and the key.
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(qobject_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
}

bool TestHttpsServer::listen()
{
    // Port 0 lets the system pick a free one, so servers running side by side do not collide;
    // port() tells which after this call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpsServer::port() const
{
    return m_server.serverPort();
}

void TestHttpsServer::close()
{
    m_server.close();
}

void TestHttpsServer::serve(QSslSocket *socket)
{
    if (!socket)
        return;
    // Both live as long as the socket, since a request may come in several blocks and each
    // readyRead must see what the earlier ones left. They are freed when the socket is destroyed.
    auto *buffer = new QByteArray;
    auto *complete = new bool(false);
    connect(socket, &QObject::destroyed, this, [buffer, complete] {
        delete buffer;
        delete complete;
    });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QIODevice::readyRead, this, [this, socket, buffer, complete] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        // Without the blank line the headers are still incomplete. Once a request is complete,
        // later bytes on this socket are ignored, so it is neither recorded nor answered twice.
        if (headerEnd < 0 || *complete)
            return;
        ReceivedRequest request;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimming removes. "POST /upload HTTP/1.1" gives the method POST and the path /upload.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // No length header counts as 0, so such a request is complete with its headers and has an
        // empty body.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's own bytes: headers ending at 40 and a length of 5 need 49
        // bytes. With fewer, the next block starts the parsing over from the kept buffer.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        *complete = true;
        // Recorded before the answer and the signal, so whoever reacts to either finds the request
        // in the list.
        requests.append(request);
        if (hold)
            m_held.append(socket);
        else
            answer(socket);
        emit requestReceived();
    });
}

void TestHttpsServer::answer(QSslSocket *socket)
{
    if (answerDelayMs <= 0) {
        sendAnswer(socket);
        return;
    }
    // The client may hang up during the delay, which deletes the socket; the guarded pointer is
    // then null and nothing is sent.
    QPointer<QSslSocket> guarded(socket);
    QTimer::singleShot(answerDelayMs, this, [this, guarded] {
        if (guarded)
            sendAnswer(guarded);
    });
}

void TestHttpsServer::sendAnswer(QSslSocket *socket)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " " + statusText(status) + "\r\n";
    if (status != 204)
        reply += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (status != 204)
        reply += body;
    // The length header still names the whole body, so a client can tell a cut body from a full
    // one. With status 200 and a cut at 12, just "HTTP/1.1 200" goes out; a cut at 0 sends
    // nothing.
    socket->write(cutAnswerAt >= 0 ? reply.left(cutAnswerAt) : reply);
    // Closes only after the bytes waiting to be written have gone out.
    socket->disconnectFromHost();
}

void TestHttpsServer::releaseHeld()
{
    // The list is emptied before the first answer, so no request is answered twice. `hold` stays
    // as it is: while it is on, later requests are held again.
    const auto held = std::exchange(m_held, {});
    for (const QPointer<QSslSocket> &socket : held)
        if (socket)
            answer(socket);
}

bool HttpsTestRun::start()
{
    // Noted before the certificates are made, so restoreDir() has a target even when openssl
    // fails.
    startDir = QDir::currentPath();
    if (certDir.isValid())
        certs = TestCertificates::generate(certDir.path());
    return certs.has_value();
}

void HttpsTestRun::restoreDir() const
{
    QDir::setCurrent(startDir);
}
