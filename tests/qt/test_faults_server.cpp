// A registration server that misbehaves: it takes the connection and never speaks, answers
// after the time-out or only just in time, or hangs up in the middle of its answer. The
// device keeps its configuration, the work stays, and the user reads one clear message.
#include "configstate.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "networkhttpclient.h"
#include "preferencekeys.h"
#include "qtserialport.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "registrytext.h"
#include "testpaths.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString registerFailed = QStringLiteral("Error Register Device On Server!");
const QString uploadingDone = QStringLiteral("Uploading Done!");

// Takes connections and never says a word, not even the TLS greeting.
class SilentServer : public QObject
{
public:
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets << socket;
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    qsizetype accepted() const { return m_sockets.size(); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets; // children of the server
};

} // namespace

class TestFaultsServer : public QObject
{
    Q_OBJECT

    HttpsTestRun m_https;

private slots:
    void initTestCase()
    {
        QVERIFY(m_https.start());
    }
    void cleanup() { m_https.restoreDir(); }

    void misbehavingServer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<QString>("completion");
        QTest::addColumn<QString>("error");
        QTest::newRow("takes the connection, never speaks") << "silent" << 1 << "" << registerFailed;
        QTest::newRow("answers after the time-out") << "late" << 1 << "" << registerFailed;
        QTest::newRow("answers slowly, within the time-out") << "slow" << 60 << uploadingDone << "";
        QTest::newRow("hangs up inside the status line") << "cut head" << 30 << "" << registerFailed;
        QTest::newRow("hangs up inside a refusal's text") << "cut body" << 30 << "" << registerFailed;
    }
    void misbehavingServer()
    {
        QFETCH(QString, mode);
        QFETCH(int, timeoutSeconds);
        QFETCH(QString, completion);
        QFETCH(QString, error);

        QTemporaryDir work;
        QVERIFY(QDir::setCurrent(work.path()));
        DeviceSimulator device;
        QVERIFY(device.start());
        TestHttpsServer server(m_https.certs->serverCert, m_https.certs->serverKey);
        SilentServer silent;
        QVERIFY(server.listen());
        QVERIFY(silent.listen());
        if (mode == "late")
            server.answerDelayMs = 5000;
        if (mode == "slow")
            server.answerDelayMs = 1500;
        if (mode == "cut head")
            server.cutAnswerAt = 7; // "HTTP/1."
        if (mode == "cut body") {
            server.status = 400;
            server.body = "Device key unknown: the whole explanation";
            server.cutAnswerAt = 120; // past the 108 bytes of the head, into the body
        }
        const quint16 port = mode == "silent" ? silent.port() : server.port();

        FakePreferenceStore prefs;
        prefs.values.insert("settings/registrationHost", QStringLiteral("127.0.0.1:%1").arg(port));
        prefs.values.insert("settings/caFile", m_https.certs->caFile);
        prefs.values.insert("settings/requestTimeoutSeconds", QString::number(timeoutSeconds));
        // Credentials as an older program kept them (no credential store here): without any
        // the upload stops before it sends anything.
        prefs.values.insert(preferencekeys::oldServerKey, "token");
        prefs.values.insert(preferencekeys::oldPassword, "password");
        QtSerialPortProvider ports;
        NetworkHttpClient http;
        PlatformServices services;
        services.serial = &ports;
        services.preferences = &prefs;
        services.http = &http;
        ConfigState state(services);
        QSignalSpy completions(&state, &ConfigState::completionDialog);
        QSignalSpy errors(&state, &ConfigState::errorDialog);
        state._loadPreferences();

        auto items = itemsFromJson(nlohmann::ordered_json::parse(readAll(testpaths::dataFile("upload/items.json")).toStdString()));
        QVERIFY(items);
        state.replaceItems(*items);
        state.saveincahe();
        const QString record = prefs.values.value(preferencekeys::dataseved);

        state.choosePort(device.portPath());
        state.connectPort();
        QTRY_VERIFY_WITH_TIMEOUT(state.deviceConnected(), 20000);
        state.upload();
        QTRY_COMPARE_WITH_TIMEOUT(completions.size() + errors.size(), 1, 30000);
        QTest::qWait(200); // nothing more may follow

        // Under a heavy load a time-out may strike before the request is through; a line cut
        // before any answer makes Qt send the request again, a few times.
        if (mode == "silent")
            QVERIFY(silent.accepted() >= 1);
        else if (mode != "late")
            QVERIFY(server.requests.size() >= 1);
        QCOMPARE(completions.size(), completion.isEmpty() ? 0 : 1);
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!completion.isEmpty())
            QCOMPARE(completions.first().first().toString(), completion);
        if (!error.isEmpty())
            QCOMPARE(errors.first().first().toString(), error);
        QVERIFY(!state.loadingShown());
        QVERIFY(state.fullwidget().empty());

        // The device has its configuration and is recorded; the work is as it was.
        const QByteArray uploadStart = "{\"type\":\"debug\",\"hash\":\"" + state.hash().toUtf8();
        QVERIFY(std::any_of(device.received().begin(), device.received().end(),
                            [&](const QByteArray &message) { return message.startsWith(uploadStart); }));
        QCOMPARE(withoutUploadTimes(readAll("data.json")),
                 QStringLiteral(R"([{"id":"1937840","hash":"%1","mac":"%2"}])").arg(state.hash(), state.devicekey()));
        QCOMPARE(state.data().size(), items->size());
        QCOMPARE(prefs.values.value(preferencekeys::dataseved), record);
        state.closePort();
    }
};

QTEST_MAIN(TestFaultsServer)
#include "test_faults_server.moc"
