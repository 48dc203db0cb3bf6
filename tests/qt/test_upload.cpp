/*
 * Runs whole uploads through ConfigState, with a simulated device on the serial side and a local
 * HTTPS server on the network side, and checks what both received, which dialogs appear and what
 * data.json holds afterwards. A test builds a rig, sets how device and server behave, connects,
 * uploads and then waits on state or signal counts. Who answers first is forced by keeping the
 * other side quiet: "hold" keeps back the server's answer, "silent" the device's. Building a rig
 * moves the process into the rig's temporary folder, where data.json is then looked for, so the
 * folder is restored after each test.
 */
#include "configstate.h"
#include "devicesimulator.h"
#include "digest.h"
#include "fakecredentialstore.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "networkhttpclient.h"
#include "qtserialport.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "registrytext.h"
#include "testpaths.h"
#include "zozfile.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Holds the characters a form body can spoil: "+", a space, "&" and letters outside ASCII. An "&"
// sent as it is would split the name into two fields, and a "+" could be read back as a space.
const QString deviceName = QStringLiteral("Salle+1 & ضوء");
// The token and the password travel as request headers, not as form fields, so their "+", "/", "&"
// and space must arrive unchanged.
const QByteArray token = "tok+en/1";
const QByteArray password = "p&ss word";

// The form fields as the server received them, decoded.
QMap<QString, QString> formFields(const QByteArray &body)
{
    // The body is split before anything is decoded, so an "&" sent as %26 stays inside its value:
    // "name=a%20%26%20b" gives the one field "a & b". Percent decoding leaves a "+" as it is,
    // which is why checkRequest rules out a raw "+" separately.
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        fields.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
    }
    return fields;
}

// Keeps the order and any repeated name, both of which the sorted map of formFields loses.
QStringList fieldNames(const QByteArray &body)
{
    QStringList names;
    for (const QByteArray &pair : body.split('&'))
        names << QString::fromUtf8(pair.left(pair.indexOf('=')));
    return names;
}

} // namespace

// The defaults describe an upload that succeeds online; a test changes just the part it is about.
// Everything here has to be set before makeRig, which builds the server and the state from it.
struct RigOptions {
    // Picks the certificate that the client refuses, so the connection fails before a request is
    // received.
    bool untrustedServer = false;
    // Stored as the request time-out preference. 30 is longer than the 20 seconds the tests wait,
    // so the time-out cannot decide a test unless it is lowered.
    int timeoutSeconds = 30;
    bool serverInKeysFile = true; // false: "server" is "", the default endpoint
    // Relative to the test data folder. expectedMessage knows the data of this default file alone.
    QString items = QStringLiteral("upload/items.json");
    QString registrationHost; // "" = the test server
};

// A device simulator on a pseudo-terminal, a local HTTPS server with a certificate
// authority made for the run, and the state with the real serial port and HTTP client.
struct Rig {
    QTemporaryDir work;
    DeviceSimulator device;
    // Made in makeRig, since the certificate depends on the options.
    std::unique_ptr<TestHttpsServer> server;
    FakePreferenceStore preferences;
    FakeFileDialogs dialogs;
    FakeCredentialStore credentials;
    QtSerialPortProvider ports;
    NetworkHttpClient http;
    // Declared after the device, server and services it works with, because members are destroyed
    // in reverse order: the state goes first and cannot reach a service that is already gone. The
    // spies below go before the state they watch.
    std::unique_ptr<ConfigState> state;
    std::unique_ptr<QSignalSpy> completions;
    std::unique_ptr<QSignalSpy> errors;

    // Worked out from the current folder at each call, so it is right only while the rig's folder
    // is the current one.
    QString registry() const { return QDir::current().filePath("data.json"); }
};

class TestUpload : public QObject
{
    Q_OBJECT

    HttpsTestRun m_https;

    // Gives a rig with its items, keys and device name loaded but the serial port still closed;
    // connectDevice comes next. A step found to have failed gives null, so callers check the
    // pointer before using it.
    std::unique_ptr<Rig> makeRig(const RigOptions &options = RigOptions())
    {
        const bool untrustedServer = options.untrustedServer;
        auto rig = std::make_unique<Rig>();
        // Done before the state exists, so that no data.json is looked for or written outside the
        // temporary folder.
        if (!rig->work.isValid() || !QDir::setCurrent(rig->work.path()))
            return nullptr;
        // Set before the device starts, so the recording covers the whole exchange.
        rig->device.device().recordFile = rig->work.filePath("wire.txt");
        if (!rig->device.start())
            return nullptr;
        rig->server = std::make_unique<TestHttpsServer>(untrustedServer ? m_https.certs->untrustedCert : m_https.certs->serverCert,
                                                        untrustedServer ? m_https.certs->untrustedKey : m_https.certs->serverKey);
        if (!rig->server->listen())
            return nullptr;
        // The port is known only once the server listens, hence the address is put together here
        // and not earlier.
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(rig->server->port());
        // The address used when the keys file names no server. The three preferences are written
        // before the state is built, so that it starts with them.
        rig->preferences.values.insert("settings/registrationHost",
                                       options.registrationHost.isEmpty() ? hostPort : options.registrationHost);
        // The authority made for this run, without which the client would refuse the local
        // server's certificate.
        rig->preferences.values.insert("settings/caFile", m_https.certs->caFile);
        rig->preferences.values.insert("settings/requestTimeoutSeconds", QString::number(options.timeoutSeconds));

        // These pointers lead into the rig itself. They stay valid when the rig is returned,
        // because it lives on the heap and only the owning pointer moves.
        PlatformServices services;
        services.serial = &rig->ports;
        services.preferences = &rig->preferences;
        services.credentials = &rig->credentials;
        services.fileDialogs = &rig->dialogs;
        services.http = &rig->http;
        rig->state = std::make_unique<ConfigState>(services);
        // Both spies are in place before the files are loaded, so a dialog raised by loading would
        // also upset the counts the tests expect.
        rig->completions = std::make_unique<QSignalSpy>(rig->state.get(), &ConfigState::completionDialog);
        rig->errors = std::make_unique<QSignalSpy>(rig->state.get(), &ConfigState::errorDialog);

        // Items through a configuration file, credentials through a keys file.
        const QByteArray key = rig->state->settings().zozKey;
        const QByteArray iv = rig->state->settings().zozIv;
        // Sealed with the state's own key and vector, so that the state can open it again. The
        // trailing newline of the data file is trimmed so that it is not sealed with the list, and
        // the explicit sizes keep a zero byte from cutting the key short.
        const auto sealed = encryptString(readAll(testpaths::dataFile(options.items)).trimmed().toStdString(),
                                          std::string_view(key.constData(), key.size()),
                                          std::string_view(iv.constData(), iv.size()));
        // The values go into the JSON as they are, so they must not contain a quote or a
        // backslash. Filling all three in one call keeps a "%" in a value from being taken for a
        // placeholder.
        const QString keys = QStringLiteral(R"({"token":"%1","password":"%2","server":"%3"})")
                                 .arg(QString::fromUtf8(token), QString::fromUtf8(password),
                                      options.serverInKeysFile ? hostPort : QString());
        if (!sealed || !writeAll(rig->work.filePath("items.zoz"), QByteArray::fromStdString(*sealed))
            || !writeAll(rig->work.filePath("keys.json"), keys.toUtf8()))
            return nullptr;
        // The answers are used in the order of the two calls below: the items for the first, the
        // keys for the second. Swapping either pair would hand the wrong file to each loader.
        rig->dialogs.answers << rig->work.filePath("items.zoz") << rig->work.filePath("keys.json");
        rig->state->_pickFile();
        rig->state->_pickFilekeys();
        rig->state->setNameText(deviceName);
        return rig;
    }

    // Opening the port is not enough: the state counts the device as connected only after its key
    // reply, so this runs the event loop for up to 20 seconds until then. A test that silences the
    // device must do so after this call, or the connection does not come about.
    bool connectDevice(Rig &rig)
    {
        rig.state->choosePort(rig.device.portPath());
        rig.state->connectPort();
        return QTest::qWaitFor([&] { return rig.state->deviceConnected(); }, 20000);
    }

    // The one "debug" message the device received, exactly as it came over the line.
    QByteArray uploadMessage(Rig &rig)
    {
        // Stops at the first match, so after two uploads on one rig it still gives the first one's
        // message. An empty result means that no upload reached the device, which the refusal
        // tests rely on.
        for (const QByteArray &message : rig.device.received())
            if (message.startsWith(R"({"type":"debug")"))
                return message;
        return {};
    }

    // Compared as text, so the order of the keys and the absence of spaces count as well.
    QString expectedMessage(const QString &hash)
    {
        return QStringLiteral(R"({"type":"debug","hash":"%1","data":["0201120d00c800","0001050d0b0500"]})").arg(hash);
    }

    void checkRegistry(Rig &rig)
    {
        // Waits for the file to appear instead of expecting it at once. The single entry expected
        // holds only where there was no data.json before the upload.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.registry()), 20000);
        const QString expected = QStringLiteral(R"([{"id":"1937840","hash":"%1","mac":"%2"}])")
                                     .arg(rig.state->hash(), rig.state->devicekey());
        // The upload time differs from run to run, so it is taken out before the comparison. The
        // "mac" field holds the device key.
        QCOMPARE(withoutUploadTimes(readAll(rig.registry())), expected);
    }

    // The request the server got: headers, field order, encoding, the hashed text.
    void checkRequest(Rig &rig, const QByteArray &path)
    {
        // Counts every request since the rig was made, so a repeated registration fails here too.
        QCOMPARE(rig.server->requests.size(), 1);
        const ReceivedRequest &got = rig.server->requests.first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, path);
        QCOMPARE(got.headers.value("key"), token);
        QCOMPARE(got.headers.value("password"), password);
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(fieldNames(got.body), QStringList({"api", "key", "name", "hash", "type"}));
        // A space must come as %20 and a plus as %2B: the name's "Salle+1 &" is sent as
        // "Salle%2B1%20%26". A raw "+" would be ambiguous, since form decoders commonly read it as
        // a space.
        QVERIFY2(!got.body.contains('+') && !got.body.contains(' '), got.body.constData());
        const auto fields = formFields(got.body);
        QCOMPARE(fields["api"], QStringLiteral("rffstxjwnqydpk"));
        QCOMPARE(fields["key"], rig.state->devicekey());
        QCOMPARE(fields["name"], deviceName);
        QCOMPARE(fields["hash"], rig.state->hash());
        // The hash is worked out again from the decoded description. One character changed on the
        // way would give another hash, so this ties the text the server got to the hash the device
        // got.
        QCOMPARE(QString::fromStdString(generateHash(fields["type"].toStdString())), rig.state->hash());
        QVERIFY(fields["type"].startsWith(R"({"type":"Automtion")"));
        QVERIFY(fields["type"].contains(deviceName));
    }

private slots:
    void initTestCase()
    {
        // The certificates are made once for the whole run; makeRig takes them from here for each
        // rig.
        QVERIFY(m_https.start());
    }
    // Runs after each data row, a failed one included, so the next rig does not start from a
    // folder that has been deleted.
    void cleanup() { m_https.restoreDir(); }

    void offlineCompletesOnTheDeviceAnswer_data()
    {
        // The size of the pieces the device writes its answers in; 0 sends them whole. With 5, the
        // state has to join the pieces before it can read an answer.
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole answers") << 0;
        QTest::newRow("answers in blocks of 5") << 5;
    }
    void offlineCompletesOnTheDeviceAnswer()
    {
        QFETCH(int, chunk);
        auto rig = makeRig();
        QVERIFY(rig);
        // Set before connecting, so that the key reply is split as well.
        rig->device.device().chunk = chunk;
        QVERIFY(connectDevice(*rig));
        rig->state->setOnlinemode(false);
        rig->state->upload();
        // Checked without running the event loop: the overlay is up by the time upload() returns.
        QVERIFY(rig->state->loadingShown());
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        QCOMPARE(rig->completions->first().first().toString(), QStringLiteral("Uploading config Done !"));
        QCOMPARE(rig->errors->size(), 0);
        QVERIFY(!rig->state->loadingShown());
        // The completion uses up the device's answer, so the flag is down again.
        QVERIFY(!rig->state->configDone());
        QCOMPARE(rig->server->requests.size(), 0);
        // The description stays in offline mode, and the hash is over its very text.
        QCOMPARE(rig->state->hash(), QString::fromStdString(generateHash(rig->state->fullwidget().dump())));
        QCOMPARE(QString::fromUtf8(uploadMessage(*rig)), expectedMessage(rig->state->hash()));
        // The recorded line shows the newline that ends the message, which the parsed messages do
        // not carry.
        QVERIFY(readAll(rig->work.filePath("wire.txt")).contains(uploadMessage(*rig) + '\n'));
        checkRegistry(*rig);
        // The generation numbered the relay's entry on its item.
        QCOMPARE(rig->state->items().first().toMap().value("idc").toString(), QStringLiteral("0"));
        rig->state->closePort();
    }

    // The user stops waiting while both answers are out: each answer that comes later is
    // told in a notice, the upload completes and is recorded, and no dialog pops up.
    void answersAfterTheWaitWasStopped()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        TestHttpsServer &server = *rig->server;
        // Both sides are kept quiet so that both answers are outstanding when the wait is stopped.
        // The device is silenced only now because connecting needed its key reply.
        server.hold = true;
        rig->device.device().silent = true;
        rig->state->upload();
        // Made after upload(), so the first notice counted is the one the stop brings; the counts
        // of 4 and the skip of 2 below rest on this.
        QSignalSpy notices(rig->state.get(), &ConfigState::notice);
        // Stopping is held off until the request has arrived, so the server really has an answer
        // to give later.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        rig->state->cancelUploadWait();
        QVERIFY(!rig->state->loadingShown());
        const auto texts = [&] {
            QStringList all;
            for (const auto &args : notices)
                all << args.first().toString();
            return all;
        };
        // No waiting here: both notices are sent within cancelUploadWait(), the device's first.
        QCOMPARE(texts(), QStringList({"Stopped waiting: the device has not confirmed the configuration yet",
                                       "Stopped waiting: the server has not answered yet"}));

        // The server is let go first and its answer waited for before the device replies, which
        // fixes the order of the two late notices.
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(rig->state->serverRegistered(), 20000);
        QVERIFY(rig->device.sendRaw(DeviceSimulator::configDoneReply()));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 4, 20000);
        QCOMPARE(texts().mid(2), QStringList({"The server registered the device after all",
                                              "The device confirmed the configuration after all"}));
        QCOMPARE(rig->completions->size() + rig->errors->size(), 0);
        // With both answers in, the upload is over and both flags are cleared, as after one that
        // was waited for.
        QVERIFY(!rig->state->configDone() && !rig->state->serverRegistered());
        QVERIFY(readAll(rig->registry()).contains(rig->state->hash().toUtf8()));
    }

    // Every row of the completion table: who answers first, what the server does.
    void onlineCompletion_data()
    {
        // Each row expects exactly one dialog: the text stands under "completion" or "error", and
        // the empty one of the two means that no dialog of that kind may appear.
        QTest::addColumn<bool>("deviceFirst");
        QTest::addColumn<QString>("serverMode");
        QTest::addColumn<QString>("completion");
        QTest::addColumn<QString>("error");
        QTest::newRow("device, then server 204") << true << "accept" << "Uploading Done!" << "";
        QTest::newRow("server 204, then device") << false << "accept" << "Uploading config and widget Done!" << "";
        QTest::newRow("device, then refusal") << true << "refuse" << "" << "Device key unknown: ضوء";
        QTest::newRow("refusal, then device") << false << "refuse" << "" << "Device key unknown: ضوء";
        QTest::newRow("no server, then device") << false << "closed" << "" << "Error Register Device On Server!";
        QTest::newRow("device, then time-out") << true << "timeout" << "" << "Error Register Device On Server!";
        QTest::newRow("untrusted certificate, then device")
            << false << "untrusted" << "" << "Error Register Device On Server!";
    }
    void onlineCompletion()
    {
        QFETCH(bool, deviceFirst);
        QFETCH(QString, serverMode);
        QFETCH(QString, completion);
        QFETCH(QString, error);
        RigOptions options;
        options.untrustedServer = serverMode == "untrusted";
        // One second lets the request run out well inside the 20-second wait; elsewhere 30 keeps
        // the time-out from playing a part.
        options.timeoutSeconds = serverMode == "timeout" ? 1 : 30;
        auto rig = makeRig(options);
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        TestHttpsServer &server = *rig->server;
        server.status = serverMode == "refuse" ? 400 : 204;
        // The server's own words are expected in the error dialog, Arabic letters included.
        server.body = serverMode == "refuse" ? QByteArray("Device key unknown: ضوء") : QByteArray();
        server.hold = deviceFirst;
        // The server closes after its address was stored, so the client calls a port where nobody
        // listens any more.
        if (serverMode == "closed")
            server.close();
        // The opposite of "hold": of the two sides, one answers at once and the other waits for
        // the test.
        rig->device.device().silent = !deviceFirst;

        rig->state->upload();
        QVERIFY(rig->state->loadingShown());
        if (deviceFirst) {
            // The device's answer alone takes the overlay away, but no dialog comes until the
            // server's part is settled.
            QTRY_VERIFY_WITH_TIMEOUT(rig->state->configDone(), 20000);
            QVERIFY(!rig->state->loadingShown());
            QCOMPARE(rig->completions->size() + rig->errors->size(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
            // In the time-out row the answer stays held, so the request ends by its own limit of
            // one second.
            if (serverMode != "timeout")
                server.releaseHeld();
        } else {
            if (serverMode == "accept") {
                // A registration alone completes nothing: the dialog waits for the device.
                QTRY_VERIFY_WITH_TIMEOUT(rig->state->serverRegistered(), 20000);
                QCOMPARE(rig->completions->size(), 0);
            } else {
                // A refusal or a failed request is told at once, without waiting for the device.
                QTRY_COMPARE_WITH_TIMEOUT(rig->errors->size(), 1, 20000);
            }
            // A refusal leaves the overlay for the device; a failed request closes it.
            QCOMPARE(rig->state->loadingShown(), serverMode == "accept" || serverMode == "refuse");
            // In the rows that already showed an error, this late answer must not add a second
            // dialog; the sum of 1 below checks that.
            QVERIFY(rig->device.sendRaw(DeviceSimulator::configDoneReply()));
            QTRY_VERIFY_WITH_TIMEOUT(!rig->state->loadingShown(), 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size() + rig->errors->size(), 1, 20000);
        QTest::qWait(100); // nothing more may follow
        QCOMPARE(rig->completions->size(), completion.isEmpty() ? 0 : 1);
        QCOMPARE(rig->errors->size(), error.isEmpty() ? 0 : 1);
        if (!completion.isEmpty())
            QCOMPARE(rig->completions->first().first().toString(), completion);
        if (!error.isEmpty())
            QCOMPARE(rig->errors->first().first().toString(), error);
        QVERIFY(!rig->state->loadingShown());
        // The description is dropped once an online upload ends, whatever the result, unlike
        // offline, where it stays.
        QVERIFY(rig->state->fullwidget().empty());
        QVERIFY(!rig->state->serverRegistered());
        // Only a completion clears the device's answer; a refusal or failure leaves it.
        QCOMPARE(rig->state->configDone(), completion.isEmpty());
        // The device receives the same message in every row, however the server behaves.
        QCOMPARE(QString::fromUtf8(uploadMessage(*rig)), expectedMessage(rig->state->hash()));
        // A closed port or a refused certificate ends the connection before any HTTP is sent, so
        // the server has nothing to show.
        if (serverMode != "closed" && serverMode != "untrusted")
            checkRequest(*rig, "/admininsert/devices/winsertv2");
        else
            QCOMPARE(server.requests.size(), 0);
        // The device is recorded even where the registration was refused or failed.
        checkRegistry(*rig);
        rig->state->closePort();
    }

    void emptyServerUsesTheDefaultEndpoint()
    {
        RigOptions options;
        // With no server in the keys file, both the host and the path change: the host comes from
        // the registration preference and the path is the shorter one checked below.
        options.serverInKeysFile = false;
        auto rig = makeRig(options);
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        checkRequest(*rig, "/devices/winsert");
        rig->state->closePort();
    }

    // An address that is not a plain host and port is never asked.
    void unusableAddressIsAFailedRegistration()
    {
        RigOptions options;
        options.serverInKeysFile = false;
        // Has a user part and a path around a usable host. It must be turned down as a whole, not
        // trimmed to 127.0.0.1. The keys file names no server, since otherwise this setting would
        // not be used.
        options.registrationHost = "user@127.0.0.1/path";
        auto rig = makeRig(options);
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->errors->size(), 1, 20000);
        QCOMPARE(rig->errors->first().first().toString(), QStringLiteral("Error Register Device On Server!"));
        QVERIFY(!rig->state->loadingShown());
        QVERIFY(rig->state->fullwidget().empty());
        QTRY_VERIFY_WITH_TIMEOUT(!uploadMessage(*rig).isEmpty(), 20000); // the device got it all the same
        QCOMPARE(rig->server->requests.size(), 0);
        rig->state->closePort();
    }

    // A stored server that is not a plain host fails the registration: the credentials are
    // not sent to the default host (here the test server) instead.
    void unusableStoredServerNeverFallsBackToTheDefault()
    {
        RigOptions options;
        options.serverInKeysFile = false;
        auto rig = makeRig(options);
        QVERIFY(rig);
        // Written after makeRig, because the keys file loaded there has an empty server, and then
        // read in by the reload below.
        rig->preferences.values.insert("server", "evil.example/steal?x=");
        rig->state->_loadPreferences(); // as at the next start
        QCOMPARE(rig->state->server(), QStringLiteral("evil.example/steal?x="));
        // Made after the reload, so the single notice expected is the one about the upload.
        QSignalSpy notices(rig->state.get(), &ConfigState::notice);
        QVERIFY(connectDevice(*rig));
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->errors->size(), 1, 20000);
        QCOMPARE(rig->errors->first().first().toString(), QStringLiteral("Error Register Device On Server!"));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().contains("server setting \"evil.example/steal?x=\""));
        QVERIFY(!rig->state->loadingShown());
        QTRY_VERIFY_WITH_TIMEOUT(!uploadMessage(*rig).isEmpty(), 20000);
        // Leaves time for a request to the default host to arrive, were one sent.
        QTest::qWait(200);
        QCOMPARE(rig->server->requests.size(), 0);
        rig->state->closePort();
    }

    // A second upload on the same connection waits for both answers again, also after a
    // refusal that left the device's answer of the first one standing.
    void secondUploadWaitsForBothAnswers_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::newRow("after a completion") << 204;
        QTest::newRow("after a refusal") << 400;
    }
    void secondUploadWaitsForBothAnswers()
    {
        QFETCH(int, firstStatus);
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        rig->server->status = firstStatus;
        rig->server->body = "no";
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size() + rig->errors->size(), 1, 20000);
        // A refusal can be told while the overlay still waits for the device. Waiting for it to
        // close makes sure that the first answer is in and cannot be taken for the second
        // upload's.
        QTRY_VERIFY_WITH_TIMEOUT(!rig->state->loadingShown(), 20000);

        rig->completions->clear();
        rig->errors->clear();
        rig->server->status = 204;
        // From here only the server answers by itself. If the device's earlier answer still
        // counted, the server's 204 would complete the second upload at once.
        rig->device.device().silent = true;
        rig->state->upload();
        QTRY_VERIFY_WITH_TIMEOUT(rig->state->serverRegistered(), 20000);
        QTest::qWait(100);
        QCOMPARE(rig->completions->size(), 0);
        QVERIFY(rig->state->loadingShown());
        QVERIFY(rig->device.sendRaw(DeviceSimulator::configDoneReply()));
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        // This is the text for a server that answers before the device, so the upload did wait for
        // the new reply.
        QCOMPARE(rig->completions->first().first().toString(), QStringLiteral("Uploading config and widget Done!"));
        rig->state->closePort();
    }

    void withoutKeyReplyNothingIsSent()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        // Silenced before connecting, so the port opens but no key arrives. connectDevice is not
        // used, as it would wait its full 20 seconds and fail.
        rig->device.device().silent = true;
        rig->state->choosePort(rig->device.portPath());
        rig->state->connectPort();
        // An unchanged hash shows that the upload was turned down before a description was
        // generated.
        const QString hashBefore = rig->state->hash();
        rig->state->upload();
        QCOMPARE(rig->errors->size(), 1);
        QCOMPARE(rig->errors->first().first().toString(), QStringLiteral("Device Not Connected!"));
        QVERIFY(!rig->state->loadingShown());
        QCOMPARE(rig->state->hash(), hashBefore);
        QTest::qWait(100);
        QCOMPARE(uploadMessage(*rig), QByteArray());
        QCOMPARE(rig->server->requests.size(), 0);
        rig->state->closePort();
    }

    // Whether the device can be reached is a question of the link, not of the button shown.
    void deviceNotConnectedFollowsTheLink()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        rig->state->setOnlinemode(false);
        QVERIFY(connectDevice(*rig));
        // The open port chosen again in the drop-down: the Connect button is back, the link
        // is still there and the upload goes through.
        rig->state->choosePort(rig->device.portPath());
        // portOpen follows the button, not the link: it is false here although the upload below
        // succeeds.
        QVERIFY(!rig->state->portOpen());
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        QCOMPARE(rig->errors->size(), 0);

        // A failed Connect to another port: refused at once instead of waiting for ever.
        rig->state->choosePort(QStringLiteral("/dev/daz-no-such-tty"));
        rig->state->connectPort();
        // The reverse case: portOpen is true although the port could not be opened, so upload()
        // has to go by the link to refuse.
        QVERIFY(rig->state->portOpen());
        rig->state->upload();
        QCOMPARE(rig->errors->size(), 1);
        QCOMPARE(rig->errors->first().first().toString(), QStringLiteral("Device Not Connected!"));
        QVERIFY(!rig->state->loadingShown());
    }

    void afterDisconnectNothingIsSent()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        rig->state->closePort();
        rig->state->upload();
        // The refusal comes within upload() itself, so the count is right without waiting.
        QCOMPARE(rig->errors->size(), 1);
        QCOMPARE(rig->errors->first().first().toString(), QStringLiteral("Device Not Connected!"));
        QVERIFY(!rig->state->loadingShown());
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty list") << "" << "No Data For Upload";
        QTest::newRow("item that cannot be described") << "upload/analog_without_min.json"
                                                       << "Unknown Error When Create Widget!";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, items);
        QFETCH(QString, error);
        RigOptions options;
        // An empty name keeps the default file, whose items are then removed with clean() once the
        // device is connected.
        if (!items.isEmpty())
            options.items = items;
        auto rig = makeRig(options);
        QVERIFY(rig);
        QVERIFY(connectDevice(*rig));
        if (items.isEmpty())
            rig->state->clean();
        rig->state->upload();
        QCOMPARE(rig->errors->size(), 1);
        QCOMPARE(rig->errors->first().first().toString(), error);
        QVERIFY(!rig->state->loadingShown());
        // Gives a message or request sent by mistake time to arrive before both sides are checked.
        QTest::qWait(100);
        QCOMPARE(uploadMessage(*rig), QByteArray());
        QCOMPARE(rig->server->requests.size(), 0);
        rig->state->closePort();
    }

    // The registry: an entry updated by id, other entries kept; a file that is not a list
    // is moved aside, not lost; a registry that cannot be written does not stop the upload.
    void deviceRegistry_data()
    {
        // Raw bytes, because some rows are not valid JSON and must be found again unchanged.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("after"); // HASH and KEY stand for this upload's
        QTest::addColumn<bool>("movedAside");
        // Only the hash of the matching entry changes: its "mac" stays "kept" and does not become
        // this device's key.
        QTest::newRow("updated by id") << QByteArray(R"([{"id":"8","hash":"x","mac":"m8"},{"id":"1937840","hash":"old","mac":"kept"}])")
                                       << R"([{"id":"8","hash":"x","mac":"m8"},{"id":"1937840","hash":"HASH","mac":"kept"}])"
                                       << false;
        QTest::newRow("other id appended") << QByteArray(R"([{"id":"8","hash":"x","mac":"m8"}])")
                                           << R"([{"id":"8","hash":"x","mac":"m8"},{"id":"1937840","hash":"HASH","mac":"KEY"}])"
                                           << false;
        // What cannot be read as a list is set aside and a new list begun with this device alone.
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << R"([{"id":"1937840","hash":"HASH","mac":"KEY"}])" << true;
        QTest::newRow("an object") << QByteArray(R"({"id":"1937840"})") << R"([{"id":"1937840","hash":"HASH","mac":"KEY"}])"
                                   << true;
        // This one is a list, though not of objects, so it is neither moved aside nor rewritten,
        // and the device is not recorded.
        QTest::newRow("element not an object") << QByteArray(R"([1,2])") << R"([1,2])" << false;
    }
    void deviceRegistry()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, after);
        QFETCH(bool, movedAside);
        auto rig = makeRig();
        QVERIFY(rig);
        // Written after makeRig, since the path depends on the folder it switched to.
        QVERIFY(writeAll(rig->registry(), before));
        QVERIFY(connectDevice(*rig));
        rig->state->setOnlinemode(false);
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        // The hash and the key are known only after the upload, so the expected text is completed
        // here.
        after.replace("HASH", rig->state->hash()).replace("KEY", rig->state->devicekey());
        // An untouched file keeps its bytes; a recorded device has its upload time.
        const QByteArray got = readAll(rig->registry());
        // Equal texts mean an untouched file: for [1,2] there must be no upload time, while in the
        // other rows the text changes and there must be one.
        QCOMPARE(got.contains("\"uploaded\""), QByteArray(after.toUtf8()) != before);
        QCOMPARE(withoutUploadTimes(got), after);
        const QStringList aside = QDir::current().entryList({"data.json.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), movedAside ? 1 : 0);
        if (movedAside)
            QCOMPARE(readAll(aside.first()), before);
        rig->state->closePort();
    }

    // The registry finds devices by id: a device whose key gives none completes its upload
    // but is not recorded, and the user hears why.
    void deviceWithoutAnIdIsNotRecorded_data()
    {
        // Each row fails at a different step of getting an id out of the key: it decodes but has
        // nothing before the dash, it is not hex at all, or it decodes to digits with no dash
        // after them.
        QTest::addColumn<QString>("key");
        QTest::newRow("empty id") << QString::fromLatin1(QByteArray("-24:0A:C4:1D:7E:50").toHex());
        QTest::newRow("not hex") << QStringLiteral("zz");
        QTest::newRow("no dash") << QString::fromLatin1(QByteArray("1937840").toHex());
    }
    void deviceWithoutAnIdIsNotRecorded()
    {
        QFETCH(QString, key);
        auto rig = makeRig();
        QVERIFY(rig);
        // Set before connecting, because the device hands over its key then.
        rig->device.device().key = key;
        QSignalSpy notRecorded(rig->state.get(), &ConfigState::deviceNotRecorded);
        QSignalSpy notices(rig->state.get(), &ConfigState::notice);
        QVERIFY(connectDevice(*rig));
        rig->state->setOnlinemode(false);
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        QCOMPARE(notRecorded.size(), 1);
        // The signal carries the bare reason; the notice below puts the file name in front of it.
        QCOMPARE(notRecorded.first().first().toString(), QStringLiteral("the device's key gives no device id"));
        QVERIFY(!notices.isEmpty());
        // Takes the last notice, so that earlier ones do not matter.
        QCOMPARE(notices.last().first().toString(),
                 QStringLiteral("Not recorded in data.json: the device's key gives no device id"));
        QVERIFY(!QFile::exists(rig->registry()));
        rig->state->closePort();
    }

    void unwritableRegistryDoesNotStopTheUpload()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        // A folder in the way makes writing fail for every user, even one whom file permissions
        // would not stop.
        QVERIFY(QDir().mkdir(rig->registry())); // a folder where the file should be
        QVERIFY(connectDevice(*rig));
        rig->state->setOnlinemode(false);
        rig->state->upload();
        QTRY_COMPARE_WITH_TIMEOUT(rig->completions->size(), 1, 20000);
        QCOMPARE(rig->completions->first().first().toString(), QStringLiteral("Uploading config Done !"));
        // The folder is still in its place: it is not moved aside as an unreadable file would be.
        QVERIFY(QFileInfo(rig->registry()).isDir());
        rig->state->closePort();
    }
};

QTEST_MAIN(TestUpload)
#include "test_upload.moc"
