/*
 * Posts a form through NetworkHttpClient to a TLS server on the local machine and checks what
 * reaches the callback. One test covers completed exchanges, where a refusal or a server error
 * still counts as an answer with status and body; the other covers broken exchanges, which must
 * give an error text and no answer. The certificates are generated once and shared, while each
 * data row starts its own server and client. Results arrive through the event loop, so the tests
 * keep it running until the callback has marked the shared outcome as done.
 */
#include "networkhttpclient.h"
#include "testhttpsserver.h"

#include <QTemporaryDir>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// The real client against a real HTTPS server on 127.0.0.1 whose certificate authority is
// made for this run.
class TestHttpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase() has generated the files, and left empty if that fails; the tests
    // dereference it without a check of their own. The files are made in m_dir and so last as long
    // as this object.
    std::optional<TestCertificates> m_certs;

    // Filled by the callback. `done` ends the wait, and `calls` reveals a request that is answered
    // more than once.
    struct Outcome {
        bool done = false;
        int calls = 0;
        HttpClient::Result result;
    };

    // Posts and waits for the answer; the wait is generous, the tests never depend on it.
    std::shared_ptr<Outcome> post(HttpClient &client, HttpClient::Request request)
    {
        // Shared with the callback by value, so a callback that comes after a test has returned
        // early still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        client.post(request, [outcome](const HttpClient::Result &result) {
            outcome->done = true;
            ++outcome->calls;
            outcome->result = result;
        });
        return outcome;
    }

    // Builds the request both tests start from; failsWithoutAnswer() then spoils a single aspect
    // of it or of the server.
    HttpClient::Request request(quint16 port, const QString &caFile)
    {
        HttpClient::Request r;
        r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/admininsert/devices/winsertv2").arg(port));
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"key", "tok"}, {"password", "pw"}};
        // Already form-encoded: %2B stands for a literal plus sign. The client must send these
        // bytes untouched, since decoding or encoding them again would change the value.
        r.body = "api=a&name=b%2Bc";
        r.timeoutSeconds = 30;
        r.extraCaFile = caFile;
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_certs = TestCertificates::generate(m_dir.path());
        QVERIFY(m_certs);
    }

    void answersWithStatusAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Chooses the way the test authority reaches the client: through its constructor, or
        // through the request's extraCaFile.
        QTest::addColumn<bool>("caInConstructor");
        QTest::newRow("accepted") << 204 << QByteArray() << false;
        QTest::newRow("refused with a reason") << 400 << QByteArray("Device key unknown") << false;
        QTest::newRow("server error, CA given to the client") << 500 << QByteArray("down") << true;
        // Redirects are not followed: the credentials stay with the address asked for.
        QTest::newRow("redirect") << 302 << QByteArray("moved") << false;
    }
    void answersWithStatusAndBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, caInConstructor);
        TestHttpsServer server(m_certs->serverCert, m_certs->serverKey);
        server.status = status;
        server.body = body;
        QVERIFY(server.listen());
        NetworkHttpClient client(caInConstructor ? QStringList{m_certs->caFile} : QStringList{});
        // Exactly one of the two places names the authority, so each row passes only if that
        // particular way works.
        auto outcome = post(client, request(server.port(), caInConstructor ? QString() : m_certs->caFile));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY2(outcome->result.answer, qPrintable(outcome->result.error));
        QCOMPARE(outcome->result.answer->status, status);
        QCOMPARE(outcome->result.answer->body, body);
        // A single request must have reached the server, so the form was not submitted twice.
        QCOMPARE(server.requests.size(), 1);
        const ReceivedRequest &got = server.requests.first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QByteArray("/admininsert/devices/winsertv2"));
        QCOMPARE(got.headers.value("key"), QByteArray("tok"));
        QCOMPARE(got.headers.value("password"), QByteArray("pw"));
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(got.body, QByteArray("api=a&name=b%2Bc"));
        // Leaves the event loop running a little longer, so that a wrong second callback would
        // show up in the count.
        QTest::qWait(50);
        QCOMPARE(outcome->calls, 1);
    }

    // Every way of not getting an answer is an error, never an answer.
    void failsWithoutAnswer_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("certificate from an unknown authority") << "untrusted";
        QTest::newRow("test authority not trusted") << "no-ca";
        QTest::newRow("nobody listening") << "refused";
        QTest::newRow("server never answers") << "timeout";
        QTest::newRow("plain http address") << "http";
        QTest::newRow("certificate authority file missing") << "missing-ca";
        QTest::newRow("hangs up inside the status line") << "cut-head";
        QTest::newRow("hangs up inside a refusal's text") << "cut-body";
    }
    // Each row breaks one thing and leaves the rest valid, so the error can be put down to that
    // one cause. The rows that are neither a timeout nor a cut also require that the server
    // received no request.
    void failsWithoutAnswer()
    {
        QFETCH(QString, what);
        const bool untrusted = what == "untrusted";
        // In the untrusted row the server presents a certificate from another authority while the
        // client still trusts only the usual test one.
        TestHttpsServer server(untrusted ? m_certs->untrustedCert : m_certs->serverCert,
                               untrusted ? m_certs->untrustedKey : m_certs->serverKey);
        QVERIFY(server.listen());
        server.hold = what == "timeout";
        HttpClient::Request r = request(server.port(), m_certs->caFile);
        if (what == "no-ca")
            r.extraCaFile.clear();
        // The server listened first so that request() could take a real port number from it;
        // closing it now leaves that port with nobody behind it.
        if (what == "refused")
            server.close();
        // Replaces the 30 seconds of request(), so the client's own limit runs out well before the
        // test's wait does.
        if (what == "timeout")
            r.timeoutSeconds = 1;
        if (what == "http")
            r.url.setScheme("http");
        if (what == "missing-ca")
            r.extraCaFile = m_dir.filePath("nothing.pem");
        // Half an answer is no answer: a cut-off text must not pass for the server's words.
        if (what == "cut-head")
            server.cutAnswerAt = 7; // "HTTP/1."
        // With a head of 108 bytes, a cut at 120 lets 12 bytes of the text through, "Device key
        // u". The client has then seen status 400 and some body, and must still report an error.
        if (what == "cut-body") {
            server.status = 400;
            server.body = "Device key unknown: the whole explanation";
            server.cutAnswerAt = 120; // past the 108 bytes of the head, into the text
        }
        NetworkHttpClient client;
        auto outcome = post(client, r);
        // Even a failure that can be known at once, such as a missing authority file, must be
        // delivered later from the event loop, so callers never get the callback before post() has
        // returned.
        QVERIFY2(!outcome->done, "answered from inside post()");
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(!outcome->result.answer);
        QVERIFY(!outcome->result.error.isEmpty());
        // A line cut before any answer makes Qt send the request again, a few times.
        if (what.startsWith("cut"))
            QVERIFY(server.requests.size() >= 1);
        else if (what != "timeout")
            QCOMPARE(server.requests.size(), 0);
    }
};

QTEST_MAIN(TestHttpClient)
#include "test_httpclient.moc"
