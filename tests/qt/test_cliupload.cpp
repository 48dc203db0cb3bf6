#include "credentialstore.h"
#include "devicesimulator.h"
#include "keychaincredentialstore.h"
#include "testhttpsserver.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The command-line upload as a process. Without a keys file it takes the token and password
// the program stored in the credential store, and the server from the preference store, as
// the program does at start; what it reports of data.json is what the file holds at the end.
class TestCliUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    std::optional<TestCertificates> m_certs;

    bool store(const QString &key, const QString &value)
    {
        KeychainCredentialStore keychain;
        std::optional<bool> stored;
        keychain.write(key, value, [&stored](bool ok) { stored = ok; });
        return QTest::qWaitFor([&] { return stored.has_value(); }, 10000) && *stored;
    }

    static bool writeText(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    void forget(const QString &key)
    {
        KeychainCredentialStore keychain;
        bool done = false;
        keychain.remove(key, [&done](bool) { done = true; });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_certs = TestCertificates::generate(m_work.path());
        QVERIFY(m_certs);
    }

    void cleanupTestCase()
    {
        forget(credentialkeys::serverKey);
        forget(credentialkeys::password);
    }

    void uploadUsesTheStoredCredentials()
    {
        if (!store(credentialkeys::serverKey, "stored+token") || !store(credentialkeys::password, "stored pass"))
            QSKIP("no credential store in this session (run the tests through test.sh)");

        TestHttpsServer server(m_certs->serverCert, m_certs->serverKey);
        QVERIFY(server.listen());
        DeviceSimulator device;
        QVERIFY(device.start());

        // The child's own preference store: only the server the keys file once gave.
        const QString config = m_work.filePath("config");
        {
            QSettings prefs(config + "/DAZ/DAZ Uvezer.conf", QSettings::IniFormat);
            prefs.setValue("server", QStringLiteral("127.0.0.1:%1").arg(server.port()));
        }
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(m_work.path());
        QSignalSpy finished(&cli, &QProcess::finished);
        cli.start(testpaths::binary("daz-uvezer-cli"),
                  {"upload", "--port", device.portPath(), "--ca-file", m_certs->caFile, "--name", "Hall",
                   testpaths::dataFile("upload/items.json")});
        QVERIFY(finished.wait(60000));

        const QByteArray out = cli.readAllStandardOutput().trimmed();
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QVERIFY(out == "Uploading Done!" || out == "Uploading config and widget Done!");
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().headers.value("key"), QByteArray("stored+token"));
        QCOMPARE(server.requests.first().headers.value("password"), QByteArray("stored pass"));
        // Nothing of the secrets lands in the preference store the command read.
        QFile prefsFile(config + "/DAZ/DAZ Uvezer.conf");
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        QVERIFY(!prefsFile.readAll().contains("stored"));
    }

    // An upload records its device twice when the device answers before the server: the
    // first recording fails (data.json holds an entry that is not an object), the file is
    // mended, the second one lands. What is reported is what data.json holds at the end.
    void aLaterRecordingMakesUpForAFailedOne()
    {
        TestHttpsServer server(m_certs->serverCert, m_certs->serverKey);
        server.hold = true;
        QVERIFY(server.listen());
        DeviceSimulator device;
        QVERIFY(device.start());
        QDir work(m_work.path());
        QVERIFY(work.mkpath("mended"));
        const QString registry = work.filePath("mended/data.json");
        const QString keys = work.filePath("mended.keys");
        QVERIFY(writeText(registry, "[1]"));
        QVERIFY(writeText(keys, QStringLiteral("{\"token\":\"t\",\"password\":\"p\",\"server\":\"127.0.0.1:%1\"}")
                                        .arg(server.port())
                                        .toUtf8()));

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", work.filePath("mended-config")); // no stored settings
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(work.filePath("mended"));
        QByteArray err;
        connect(&cli, &QProcess::readyReadStandardError, this, [&] { err += cli.readAllStandardError(); });
        cli.start(testpaths::binary("daz-uvezer-cli"), {"upload", "--port", device.portPath(), "--keys", keys,
                                                        "--ca-file", m_certs->caFile, "--json",
                                                        testpaths::dataFile("upload/items.json")});
        // The device's answer came and its recording failed; the server still holds back.
        QVERIFY2(QTest::qWaitFor([&] { return err.contains("data.json"); }, 30000), err.constData());
        QVERIFY(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 30000));
        QVERIFY(writeText(registry, "[]"));
        server.releaseHeld();
        // The server answers from this process's event loop, which must keep running.
        QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30000));

        const QByteArray out = cli.readAllStandardOutput().trimmed();
        QVERIFY2(cli.exitCode() == 0, (out + "\n" + err).constData());
        const QByteArray reported = "\"completed\":true,\"recorded\":true,\"result\":\"Uploading Done!\"}";
        QVERIFY2(out.endsWith(reported), out.constData());
        QVERIFY(!out.contains("registryError"));
        QFile file(registry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray entry = "[{\"id\":\"1937840\",\"hash\":\"";
        QVERIFY(file.readAll().startsWith(entry));
    }
};

QTEST_MAIN(TestCliUpload)
#include "test_cliupload.moc"
