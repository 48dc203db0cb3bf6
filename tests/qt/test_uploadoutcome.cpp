// The upload on its own, as a board pass or the command line drives it: a send function in
// place of the serial link, the device's "configdone" given by hand, a real HTTPS server.
#include "itemsjson.h"
#include "networkhttpclient.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "testpaths.h"
#include "upload.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Result = UploadOutcome::Result;
using Stage = UploadOutcome::Stage;
using Answer = UploadOutcome::Answer;

// How the test plays the two answers.
enum class Order { deviceFirst, serverFirst };

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace. It lets
// the test table carry the order of the answers as a column and QFETCH read it back.
Q_DECLARE_METATYPE(Order)

// An upload with everything it is given: the HTTPS server it registers on, the messages it
// sends, and every outcome it ends with.
struct Bench {
    // Becomes the current directory in makeBench, so files written under relative names land here
    // and vanish with the bench. Members are destroyed in reverse order, so the upload goes before
    // the HTTP client it was given the address of, and the directory goes last.
    QTemporaryDir work;
    std::unique_ptr<TestHttpsServer> server;
    NetworkHttpClient http;
    std::unique_ptr<Upload> upload;
    QStringList sent;
    QList<UploadOutcome> outcomes;
    UploadRequest request;

    // Resolved against the current directory at the time of the call, so it names the bench's own
    // file only while the change of directory made by makeBench stands.
    QString registry() const { return QDir::current().filePath("data.json"); }
};

class TestUploadOutcome : public QObject
{
    Q_OBJECT

    HttpsTestRun m_https;

    // Builds a bench ready to start, or returns null when the directory, the server or the item
    // file cannot be used. A QVERIFY here could not leave the calling test, so each caller checks
    // the pointer itself.
    std::unique_ptr<Bench> makeBench(bool untrusted = false)
    {
        auto bench = std::make_unique<Bench>();
        if (!bench->work.isValid() || !QDir::setCurrent(bench->work.path()))
            return nullptr;
        // Only the server's certificate and key change for the untrusted case. The CA file handed
        // to the upload below stays the same, so the client has no ground to accept the other
        // pair.
        bench->server = std::make_unique<TestHttpsServer>(untrusted ? m_https.certs->untrustedCert : m_https.certs->serverCert,
                                                          untrusted ? m_https.certs->untrustedKey : m_https.certs->serverKey);
        if (!bench->server->listen())
            return nullptr;
        AppSettings settings;
        settings.caFile = m_https.certs->caFile;
        PlatformServices services;
        services.http = &bench->http;
        // The callbacks keep the plain address because the owning pointer is moved out to the
        // caller on return. The Bench itself stays where it is on the heap, so the address holds.
        Bench *b = bench.get();
        bench->upload = std::make_unique<Upload>(services, settings, [b](const QString &text) { b->sent << text; });
        connect(bench->upload.get(), &Upload::finished, this,
                [b](const UploadOutcome &outcome) { b->outcomes << outcome; });
        const auto items = itemsFromJsonText(readAll(testpaths::dataFile("upload/items.json")).toStdString());
        if (!items)
            return nullptr;
        // The values are positional and must follow the order of the fields in UploadRequest. The
        // port is known only after listen() succeeded, which is why the request is filled in last.
        bench->request = {*items, QStringLiteral("ESP8266"), QStringLiteral("1937840"), QStringLiteral("6b6579"),
                          true, true, QStringLiteral("tok"), QStringLiteral("pw"),
                          QStringLiteral("127.0.0.1:%1").arg(bench->server->port()), QStringLiteral("Hall"),
                          QStringLiteral("5")};
        return bench;
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip all the test functions, so none runs
        // without the HTTPS setup.
        QVERIFY(m_https.start());
    }
    // Runs after each test function and each data row, also after a failed check. The bench is
    // local to the test function and already gone by then.
    void cleanup() { m_https.restoreDir(); }

    void endsWithATypedOutcome_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<Order>("order");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Names the one thing spoilt in an otherwise complete request; an empty string leaves it
        // whole.
        QTest::addColumn<QString>("change");  // what the request lacks
        QTest::addColumn<Result>("result");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("reason");  // "?" = any reason but none
        // For a completed upload this is the answer that came last, since that one ends it; for
        // any other result it is none.
        QTest::addColumn<Answer>("completedBy");

        const QByteArray none;
        // Offline the device's answer is enough. The 204 is only a filler, as no request may reach
        // the server.
        QTest::newRow("offline") << false << Order::deviceFirst << 204 << none << QString() << Result::completed
                                 << Stage::done << QString() << Answer::device;
        QTest::newRow("online, device first") << true << Order::deviceFirst << 204 << none << QString()
                                              << Result::completed << Stage::done << QString() << Answer::server;
        QTest::newRow("online, server first") << true << Order::serverFirst << 204 << none << QString()
                                              << Result::completed << Stage::done << QString() << Answer::device;
        // The body carries a leading space and a line end, and the expected reason has neither, so
        // the server's words must arrive trimmed.
        QTest::newRow("refused in words") << true << Order::serverFirst << 403 << QByteArray(" Key not known\n")
                                          << QString() << Result::serverRefused << Stage::registering
                                          << QStringLiteral("Key not known") << Answer::none;
        QTest::newRow("refused without words") << true << Order::deviceFirst << 500 << none << QString()
                                               << Result::serverRefused << Stage::registering << QString()
                                               << Answer::none;
        // The reason comes from the failed connection and its wording is not fixed here, so the
        // row only asks for some text.
        QTest::newRow("untrusted server") << true << Order::serverFirst << 204 << none << QStringLiteral("untrusted")
                                          << Result::serverUnreachable << Stage::registering << QStringLiteral("?")
                                          << Answer::none;
        // The reason repeats the unusable setting itself, so the user can see what was entered.
        QTest::newRow("server setting no host") << true << Order::serverFirst << 204 << none
                                                << QStringLiteral("server") << Result::serverSettingUnusable
                                                << Stage::registering << QStringLiteral("not a host!") << Answer::none;
        QTest::newRow("no credentials") << true << Order::serverFirst << 204 << none << QStringLiteral("password")
                                        << Result::noCredentials << Stage::sending << QString() << Answer::none;
        // The same empty password as in the row above, yet the upload completes: credentials
        // matter only when registering online.
        QTest::newRow("no credentials offline") << false << Order::deviceFirst << 204 << none
                                                << QStringLiteral("password") << Result::completed << Stage::done
                                                << QString() << Answer::device;
        QTest::newRow("device not connected") << true << Order::serverFirst << 204 << none
                                              << QStringLiteral("device") << Result::deviceNotConnected
                                              << Stage::sending << QString() << Answer::none;
        QTest::newRow("nothing to upload") << true << Order::serverFirst << 204 << none << QStringLiteral("items")
                                           << Result::refusedByCheck << Stage::checking
                                           << QStringLiteral("No Data For Upload") << Answer::none;
    }

    // One outcome per upload, whichever answer comes first; once the configuration went
    // out, the device's answer records the device whatever the server said.
    void endsWithATypedOutcome()
    {
        QFETCH(bool, online);
        QFETCH(Order, order);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, change);
        QFETCH(Result, result);
        QFETCH(Stage, stage);
        QFETCH(QString, reason);
        QFETCH(Answer, completedBy);

        auto bench = makeBench(change == QStringLiteral("untrusted"));
        QVERIFY(bench);
        TestHttpsServer &server = *bench->server;
        Upload &upload = *bench->upload;
        server.status = status;
        server.body = body;
        // Holding the server's reply makes the order certain: the device's answer is given while
        // the request is still open. Without it a quick server could win the race.
        server.hold = order == Order::deviceFirst;
        UploadRequest request = bench->request;
        request.online = online;
        if (change == QStringLiteral("server"))
            request.server = QStringLiteral("not a host!");
        if (change == QStringLiteral("password"))
            request.password.clear();
        if (change == QStringLiteral("device"))
            request.deviceConnected = false;
        if (change == QStringLiteral("items"))
            request.items.clear();
        // The spy has to exist before start(), or a record made early would be missed.
        QSignalSpy recorded(&upload, &Upload::deviceRecorded);

        upload.start(request);
        // Read before the event loop runs again, so a message counts only if start() passes it to
        // the send function before returning.
        const bool sent = !bench->sent.isEmpty();
        if (sent) {
            QVERIFY(upload.loadingShown() || !bench->outcomes.isEmpty());
            if (order == Order::deviceFirst)
                upload.deviceConfigDone();
            // The request must have arrived before the held reply is released. Offline no request
            // comes, so waiting for one would only run into the timeout.
            if (online && server.hold) {
                QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
                server.releaseHeld();
            }
            // The device may answer second only after the request is over. In the rows where the
            // server fails, its "configdone" thus comes after the outcome, and the count below
            // shows that it adds no second one.
            QTRY_VERIFY_WITH_TIMEOUT(!upload.requestPending(), 20000);
            if (order == Order::serverFirst)
                upload.deviceConfigDone();
        }

        QCOMPARE(bench->outcomes.size(), 1);
        const UploadOutcome &outcome = bench->outcomes.first();
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.completed(), result == Result::completed);
        QCOMPARE(outcome.stage, stage);
        if (reason == QStringLiteral("?"))
            QVERIFY(!outcome.reason.isEmpty());
        else
            QCOMPARE(outcome.reason, reason);
        // The HTTP status is reported only for a refusal: 403 and 500 come through, while a
        // completed upload gives 0 even though the server answered 204.
        QCOMPARE(outcome.status, result == Result::serverRefused ? status : 0);
        QCOMPARE(outcome.completedBy, completedBy);
        QCOMPARE(outcome.online, online);
        QVERIFY(!outcome.afterWaitStopped);
        QVERIFY(!upload.loadingShown());
        // Completion clears the device's answer, while a failed upload keeps it. "refused in
        // words" therefore ends with true and "offline" with false.
        QCOMPARE(upload.configDone(), sent && result != Result::completed);
        if (result == Result::completed)
            QCOMPARE(server.requests.size(), online ? 1 : 0);
        if (!sent) {
            QVERIFY(outcome.hash.isEmpty());
            QCOMPARE(server.requests.size(), 0);
            QCOMPARE(recorded.size(), 0);
            QVERIFY(!QFile::exists(bench->registry()));
            return;
        }
        // The hash names the configuration that went out, and the registry keeps it.
        QCOMPARE(bench->sent.size(), 1);
        // Anchored at the start, so type, hash and data must open the message in exactly this
        // order. The group captures the hash in lower-case hexadecimal.
        const QRegularExpression hashed(QString::fromLatin1(R"re(^\{"type":"debug","hash":"([0-9a-f]+)","data":\[)re"));
        const QRegularExpressionMatch match = hashed.match(bench->sent.first());
        QVERIFY2(match.hasMatch(), qPrintable(bench->sent.first()));
        // The comparison relies on the order in which the stages are declared; an outcome from an
        // earlier stage is not asked for the hash.
        if (stage >= Stage::registering)
            QCOMPARE(outcome.hash, match.captured(1));
        // Online with the device first, the server's answer records it once more: one entry.
        QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty() && !bench->upload->recordingPending(), 20000);
        // Counts the hash in the raw text of the file, so a second entry for the same
        // configuration would give 2.
        QCOMPARE(readAll(bench->registry()).count(match.captured(1).toUtf8()), 1);
    }

    // A "configdone" before any upload went out answers nothing: no outcome, no record.
    void configDoneBeforeAnUploadIsNoAnswer()
    {
        auto bench = makeBench();
        QVERIFY(bench);
        QSignalSpy answers(bench->upload.get(), &Upload::answersChanged);
        bench->upload->deviceConfigDone();
        QVERIFY(bench->outcomes.isEmpty());
        // Not even the signal for a changed answer may fire, so nothing is left over that a later
        // upload could take for its own answer.
        QCOMPARE(answers.size(), 0);
        QVERIFY(!bench->upload->configDone());
        QVERIFY(!QFile::exists(bench->registry()));
    }

    // The user stops waiting with both answers out: each late answer is told, and the
    // outcome still comes, marked as after the stopped wait.
    void answersAfterTheWaitWasStopped()
    {
        auto bench = makeBench();
        QVERIFY(bench);
        TestHttpsServer &server = *bench->server;
        server.hold = true;
        QSignalSpy late(bench->upload.get(), &Upload::lateAnswer);
        bench->upload->start(bench->request);
        // Waits until the request is at the server, so both answers are truly outstanding when the
        // wait is stopped.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        // Ends only the waiting, not the upload: the request stays open, and the return value
        // tells which answers are still to come.
        const Upload::StillAwaited awaited = bench->upload->cancelWait();
        QVERIFY(awaited.device);
        QVERIFY(awaited.server);
        QVERIFY(!bench->upload->loadingShown());
        bench->upload->deviceConfigDone();
        QCOMPARE(late.size(), 1);
        QCOMPARE(late.first().first().value<Answer>(), Answer::device);
        // One late answer is announced at once but does not complete an online upload; the outcome
        // needs the server's answer too.
        QVERIFY(bench->outcomes.isEmpty());
        server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(bench->outcomes.size(), 1, 20000);
        QCOMPARE(late.size(), 2);
        QCOMPARE(late.last().first().value<Answer>(), Answer::server);
        QCOMPARE(bench->outcomes.first().result, Result::completed);
        QCOMPARE(bench->outcomes.first().completedBy, Answer::server);
        QVERIFY(bench->outcomes.first().afterWaitStopped);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestUploadOutcome)
#include "test_uploadoutcome.moc"
