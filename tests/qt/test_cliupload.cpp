#include "credentialstore.h"
#include "devicesimulator.h"
#include "keychaincredentialstore.h"
#include "testhttpsserver.h"
#include "testpaths.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The command-line upload without a keys file takes the token and password the program
// stored in the credential store, and the server from the preference store, as the
// program does at start.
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
};

QTEST_MAIN(TestCliUpload)
#include "test_cliupload.moc"
