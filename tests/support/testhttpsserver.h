#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Certificates made for one test run with the openssl program: a certificate authority,
// a server certificate it signed for 127.0.0.1, localhost and registry.test (a name that is
// not this computer's, for the registry's server), and a self-signed server
// certificate nobody trusts.
struct TestCertificates {
    QString dir;
    QString caFile;          // ca.pem
    QString serverCert;      // server.pem, signed by the CA
    QString serverKey;       // server.key
    QString untrustedCert;   // untrusted.pem, self-signed
    QString untrustedKey;    // untrusted.key

    // Runs openssl in `dir`; no value when it fails (the reason goes to the test log).
    static std::optional<TestCertificates> generate(const QString &dir);
};

// The certificates of one test class, made once in its initTestCase in a folder of their own,
// and the working directory the class started in, put back after each test that moved it.
struct HttpsTestRun {
    QTemporaryDir certDir;
    std::optional<TestCertificates> certs;
    QString startDir;

    bool start();
    void restoreDir() const;
};

// One request as the server received it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A small HTTPS server on 127.0.0.1 for the tests: answers every request with the set
// status and body, or keeps the answers back while `hold` is on until releaseHeld(). A
// faulty server answers late (`answerDelayMs`) or hangs up after the first `cutAnswerAt`
// bytes of its answer.
class TestHttpsServer : public QObject
{
    Q_OBJECT
public:
    TestHttpsServer(const QString &certFile, const QString &keyFile, QObject *parent = nullptr);

    bool listen();
    quint16 port() const;
    void close();

    int status = 204;
    QByteArray body;
    bool hold = false;
    int answerDelayMs = 0;
    qsizetype cutAnswerAt = -1; // < 0: the whole answer
    QList<ReceivedRequest> requests;

    // Answers the requests held so far with the status and body set now.
    void releaseHeld();

signals:
    void requestReceived();

private:
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket);
    void sendAnswer(QSslSocket *socket);
    QSslServer m_server;
    QList<QPointer<QSslSocket>> m_held;
};
