// The registry's password never travels in the clear and is never repeated: a server on
// another host that declines TLS learns nothing but the request for it, and an address that
// holds a password and cannot be read is refused in words that quote none of it.
#include "fakepgserver.h"
#include "postgresregistry.h"
#include "registryaddress.h"
#include "testhttpsserver.h"
#include "testregistrycluster.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString password = QStringLiteral("Zq7xWv9Kp3");

// Any piece of four characters or more of `secret` that `text` repeats.
QString repeatedPiece(const QString &text, const QString &secret)
{
    for (qsizetype at = 0; at + 4 <= secret.size(); ++at)
        if (text.contains(secret.mid(at, 4)))
            return secret.mid(at, 4);
    return QString();
}

// A PostgreSQL cluster of the test's own that takes "tester" over TLS on 127.0.0.1, with a
// certificate for registry.test that the test's authority signed; stopped with the test.
class TlsCluster
{
public:
    explicit TlsCluster(const TestCertificates &certificates)
        : m_state(QDir(certificates.dir).filePath(QStringLiteral("cluster.state")))
    {
        QTcpServer probe; // a port free a moment ago
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        // A cluster that did not start makes no database.
        testregistry::clusterScript({QStringLiteral("start"), m_state, QString::number(m_port), certificates.serverCert,
                                     certificates.serverKey});
        m_database = testregistry::clusterScript(
                {QStringLiteral("createdb"), m_state, QStringLiteral("line"), QStringLiteral("tester")});
    }
    ~TlsCluster() { testregistry::clusterScript({QStringLiteral("stop"), m_state}); }
    bool running() const { return !m_database.isEmpty(); }
    quint16 port() const { return m_port; }

private:
    QString m_state, m_database;
    quint16 m_port = 0;
};

} // namespace

class TestRegistryAddress : public QObject
{
    Q_OBJECT

private slots:
    // "registry.test" stands for a server elsewhere on the network: the host the address
    // names decides, while "hostaddr" takes the connection to the fake on 127.0.0.1.
    void serverDecliningTlsGetsNoPassword_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("inTheClear");
        QTest::newRow("another host") << QStringLiteral("postgresql://station@registry.test:%1/line?hostaddr=127.0.0.1")
                                      << false;
        QTest::newRow("another host, by number")
                << QStringLiteral("postgresql://station@[2001:db8::1]:%1/line?hostaddr=127.0.0.1") << false;
        QTest::newRow("another host, TLS required without a check")
                << QStringLiteral("postgresql://station@registry.test:%1/line?hostaddr=127.0.0.1&sslmode=require")
                << false;
        // The address says so: what it asks for, it gets.
        QTest::newRow("another host, TLS only preferred")
                << QStringLiteral("postgresql://station@registry.test:%1/line?hostaddr=127.0.0.1&sslmode=prefer")
                << true;
        QTest::newRow("this computer") << QStringLiteral("postgresql://station@localhost:%1/line") << true;
        QTest::newRow("loopback number") << QStringLiteral("postgresql://station@127.0.0.2:%1/line?hostaddr=127.0.0.1")
                                         << true;
    }
    void serverDecliningTlsGetsNoPassword()
    {
        QFETCH(QString, address);
        QFETCH(bool, inTheClear);
        FakePgServer server(FakePgServer::Answer::declineTls);
        PostgresRegistry registry;
        registry.setTimeLimit(5000);
        QString error;
        QVERIFY(!registry.open(address.arg(server.port()), password, &error));
        const QByteArray received = server.received(10000);
        QVERIFY2(received.startsWith(FakePgServer::tlsRequest()), received.toHex().constData());
        if (inTheClear) {
            QVERIFY2(received.size() > FakePgServer::tlsRequest().size(), qPrintable(error));
            return;
        }
        QCOMPARE(received, FakePgServer::tlsRequest());
        QVERIFY2(error.startsWith(QStringLiteral("The registry server offers no TLS connection")), qPrintable(error));
    }

    // A server elsewhere whose certificate the station's authority signed takes the login
    // over TLS; checked against the system's authorities alone, the same one is refused.
    void verifiedServerTakesThePassword()
    {
        QTemporaryDir dir;
        const auto certificates = TestCertificates::generate(dir.path());
        QVERIFY(certificates);
        TlsCluster cluster(*certificates);
        QVERIFY(cluster.running());
        const QString address = QStringLiteral("postgresql://tester@registry.test:%1/line?hostaddr=127.0.0.1")
                                        .arg(cluster.port());
        QString error;
        {
            PostgresRegistry registry;
            QVERIFY(!registry.open(address, testregistry::testerPassword, &error));
            QVERIFY2(error.startsWith(QStringLiteral("The registry server offers no TLS connection")), qPrintable(error));
        }
        PostgresRegistry registry;
        registry.setCaFile(certificates->caFile);
        QVERIFY2(registry.open(address, testregistry::testerPassword, &error), qPrintable(error));
        const SharedRegistry::Row row{QStringLiteral("7"), QStringLiteral("6b6579"), QStringLiteral("h"),
                                      QStringLiteral("2026-03-01T14:05:09Z"), QStringLiteral("A"), QStringLiteral("[]"),
                                      QStringLiteral("{}")};
        QVERIFY2(registry.upsert(row, &error), qPrintable(error));
        QCOMPARE(registry.find(QStringLiteral("7"), &error)->station, QStringLiteral("A"));
    }

    void malformedAddressNeverRepeatsThePassword_data()
    {
        QTest::addColumn<QString>("address");
        const QString p = password;
        const QString rows[] = {
                QStringLiteral("postgresql://station:%1@db.example/line").arg(p),
                QStringLiteral("postgresql://station:%1@db.example:port/line").arg(p),
                QStringLiteral("postgresql://station:%1%zz@db.example/line").arg(p),
                QStringLiteral("postgresql://station:Zq7x%zzWv9Kp3@db.example/line"),
                QStringLiteral("postgresql://station:%1@[::1/line").arg(p),
                QStringLiteral("postgresql://station:%1@[]/line").arg(p),
                QStringLiteral("postgresql://station@db.example/line?password=Zq7x%00Wv9Kp3"),
                QStringLiteral("postgresql://station@db.example/line?password=%1=x").arg(p),
                QStringLiteral("postgresql://station@db.example/line?%1").arg(p),
                QStringLiteral("postgresql://station@db.example/line?passwort=%1").arg(p),
                QStringLiteral("postgresql://station@db.example/line?password=Zq7x\"Wv9K%zzp3"),
                QStringLiteral("postgresql://station@db.example/line?password=Zq7x\"Wv\"9Kp3&x"),
                QStringLiteral("postgres:/station:%1@db.example/line").arg(p),
                QStringLiteral("host=db.example password='%1").arg(p),
                QStringLiteral("host=db.example password=Zq7x Wv9Kp3"),
                QStringLiteral("host=db.example password=%1 %1").arg(p),
                QStringLiteral("host=db.example %1=x").arg(p),
                QStringLiteral("host=db.example port=%1").arg(p),
                QStringLiteral("postgresql://db.example/line?port=%1").arg(p),
                QStringLiteral("postgresql://db.example/line?sslmode=%1").arg(p),
                QStringLiteral("postgresql://station:%1@db.example/line").arg(p) + QChar(0),
        };
        int number = 0;
        for (const QString &row : rows)
            QTest::addRow("address %d", ++number) << row;
    }
    void malformedAddressNeverRepeatsThePassword()
    {
        QFETCH(QString, address);
        PostgresRegistry registry;
        registry.setTimeLimit(2000);
        QString error;
        QVERIFY(!registry.open(address, QString(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("The registry address")), qPrintable(error));
        QVERIFY2(repeatedPiece(error, password).isEmpty(), qPrintable(error));
        QVERIFY2(repeatedPiece(PostgresRegistry::addressProblem(address), password).isEmpty(), qPrintable(error));
    }

    void onlyThisComputerGoesWithoutTls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("socket folder") << QStringLiteral("postgresql:///line?host=/run/postgresql") << true;
        QTest::newRow("default socket") << QStringLiteral("postgresql:///line") << true;
        QTest::newRow("localhost") << QStringLiteral("postgresql://LocalHost/line") << true;
        QTest::newRow("127.0.0.1") << QStringLiteral("postgresql://127.0.0.1:5433/line") << true;
        QTest::newRow("::1") << QStringLiteral("postgresql://[::1]/line") << true;
        QTest::newRow("another host") << QStringLiteral("postgresql://db.example/line") << false;
        QTest::newRow("named elsewhere, reached here")
                << QStringLiteral("postgresql://db.example/line?hostaddr=127.0.0.1") << false;
        QTest::newRow("one of two elsewhere") << QStringLiteral("postgresql://localhost,db.example/line") << false;
        QTest::newRow("key and value") << QStringLiteral("host=10.0.0.5 dbname=line") << false;
        QTest::newRow("a look-alike") << QStringLiteral("postgresql://localhost.example/line") << false;
    }
    void onlyThisComputerGoesWithoutTls()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QCOMPARE(registryAddressIsLocal(address), local);
    }
};

QTEST_GUILESS_MAIN(TestRegistryAddress)
#include "test_registryaddress.moc"
