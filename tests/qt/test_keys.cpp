// The keys file: fields set as read, stored only when whole, secrets never in the clear.
#include "configstate.h"
#include "credentialstore.h"
#include "fakecredentialstore.h"
#include "fakefiledialogs.h"
#include "preferencekeys.h"
#include "settingspreferencestore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds its read answers until the test lets them go.
class SlowStore : public FakeCredentialStore
{
public:
    // Answers in the order they were asked for; the test runs them by hand.
    QList<std::function<void()>> pending;
    void read(const QString &key, ReadDone done) override
    {
        // The key and callback are captured by value because the references end with this call.
        // The value is looked up only when the answer is released, and the qualified call reaches
        // the base class instead of queueing again.
        pending << [this, key, done] { FakeCredentialStore::read(key, done); };
    }
};

} // namespace

// Runs ConfigState on a real settings file in a temporary directory, with fakes for the credential
// store and the file dialog. Tests load a keys file through the dialog path, then compare three
// places: the values in memory, the credential store with its write counter, and the preference
// file. The stores outlive the state, so a second start() on them plays the next run of the
// program.
class TestKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    FakeCredentialStore m_credentials;
    FakeFileDialogs m_dialogs;
    // Declared last, so it is destroyed before the stores and dialogs it was given pointers to.
    std::unique_ptr<ConfigState> m_state;

    QString iniFile() const { return m_dir.filePath("prefs.conf"); }
    ConfigState &state() { return *m_state; }

    // Builds a state on whatever the stores hold now; fill them first. To imitate a restart, reset
    // the old state before calling this.
    void start()
    {
        PlatformServices services;
        services.preferences = m_prefs.get();
        services.credentials = &m_credentials;
        services.fileDialogs = &m_dialogs;
        m_state = std::make_unique<ConfigState>(services);
        m_state->initState();
        // Cleared after initState so that the tests count only the writes made after the start.
        m_credentials.writes = 0;
    }

    void loadKeysFile(const QByteArray &text)
    {
        const QString path = m_dir.filePath("keys.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the text to disk before the state opens the same path.
        file.close();
        // The answer must be queued before _pickFilekeys asks for a file.
        m_dialogs.answers << path;
        state()._pickFilekeys();
        QCOMPARE(m_dialogs.asked.last(), QString("open:.json"));
    }

private slots:
    void init()
    {
        // The directory serves the whole test object, so the file of the previous test must go
        // before a new store opens it.
        QFile::remove(iniFile());
        m_prefs = std::make_unique<SettingsPreferenceStore>(iniFile());
        m_credentials = FakeCredentialStore{};
        m_dialogs = FakeFileDialogs{};
        // What an earlier run stored: key "K0", password "P0", server "old.example".
        m_credentials.values = {{credentialkeys::serverKey, "K0"}, {credentialkeys::password, "P0"}};
        // The stored values must be in place before start(), which reads them.
        m_prefs->setValue(preferencekeys::server, "old.example");
        start();
    }
    // The state holds pointers to the stores, so it goes before the next init() replaces them.
    void cleanup() { m_state.reset(); }

    void fileRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        // True only when all three fields were read and the token is not empty. The key, password
        // and server columns give the values in memory, which can change even when nothing is
        // stored.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("notice"); // a part of the one notice, "" for none
        QTest::newRow("all three") << QByteArray(R"({"token":"T1","password":"P1","server":"reg.example:8443"})")
                                   << "T1" << "P1" << "reg.example:8443" << true << QString("");
        // An empty server counts as a whole file and replaces the stored one.
        QTest::newRow("empty server") << QByteArray(R"({"token":"T1","password":"P1","server":""})")
                                      << "T1" << "P1" << "" << true << QString("");
        // An empty token does not stop the reading: all three values are set in memory, but none
        // is stored.
        QTest::newRow("empty token") << QByteArray(R"({"token":"","password":"P1","server":"s.example"})")
                                     << "" << "P1" << "s.example" << false << QString("");
        // Fields are taken in the order token, password, server, and reading stops at the first
        // missing one. The token becomes T1, while the server in the file is not reached.
        QTest::newRow("missing password") << QByteArray(R"({"token":"T1","server":"s.example"})")
                                          << "T1" << "P0" << "old.example" << false << QString("");
        // A number in place of text ends the reading like a missing field, after the token and
        // password were set, and gives no notice.
        QTest::newRow("server not text") << QByteArray(R"({"token":"T1","password":"P1","server":5})")
                                         << "T1" << "P1" << "old.example" << false << QString("");
        QTest::newRow("array") << QByteArray(R"([{"token":"T1","password":"P1","server":""}])")
                               << "K0" << "P0" << "old.example" << false << QString("keys.json cannot be used as a keys file: it holds a JSON array, not an object");
        QTest::newRow("not json") << QByteArray("token=T1") << "K0" << "P0" << "old.example" << false << QString("keys.json cannot be used as a keys file: it is not JSON");
        // Unlike a server of the wrong type, a server that is not a host name refuses the whole
        // file: even the valid token is not set, and there is a notice.
        QTest::newRow("server with scheme") << QByteArray("{\"token\":\"T1\",\"password\":\"P1\",\"server\":\"https://evil.example\"}")
                                            << "K0" << "P0" << "old.example" << false << QString("its \"server\" is not a host name");
        QTest::newRow("server with path") << QByteArray(R"({"token":"T1","password":"P1","server":"evil.example/x?"})")
                                          << "K0" << "P0" << "old.example" << false << QString("its \"server\" is not a host name");
        QTest::newRow("server with user") << QByteArray(R"({"token":"T1","password":"P1","server":"me@evil.example"})")
                                          << "K0" << "P0" << "old.example" << false << QString("its \"server\" is not a host name");
        QTest::newRow("ipv4 with port") << QByteArray(R"({"token":"T1","password":"P1","server":"192.0.2.7:8443"})")
                                        << "T1" << "P1" << "192.0.2.7:8443" << true << QString();
        // The brackets keep the colons of the address apart from the one before the port.
        QTest::newRow("ipv6 with port") << QByteArray(R"({"token":"T1","password":"P1","server":"[2001:db8::7]:8443"})")
                                        << "T1" << "P1" << "[2001:db8::7]:8443" << true << QString();
    }
    void fileRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(bool, stored);
        QFETCH(QString, notice);
        // The spies are attached after init() has started the state, so signals from the start are
        // not counted.
        QSignalSpy redraws(&state(), &ConfigState::credentialsChanged);
        QSignalSpy notices(&state(), &ConfigState::notice);
        loadKeysFile(file);
        QCOMPARE(state().serverKey(), key);
        QCOMPARE(state().password(), password);
        QCOMPARE(state().server(), server);
        // The masked key keeps the length of the real one, so an empty key gives an empty mask.
        QCOMPARE(state().serverKeyMasked().size(), key.size());
        // The signal goes with storing, not with a change in memory: a partly read file sets
        // values but emits nothing.
        QCOMPARE(redraws.size(), stored ? 1 : 0);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QVERIFY2(notices.first().first().toString().contains(notice), qPrintable(notices.first().first().toString()));
        // One write each for the key and the password; the server goes to the preference store.
        QCOMPARE(m_credentials.writes, stored ? 2 : 0);
        QCOMPARE(m_credentials.values.value(credentialkeys::serverKey), stored ? key : QString("K0"));
        QCOMPARE(m_credentials.values.value(credentialkeys::password), stored ? password : QString("P0"));
        QCOMPARE(m_prefs->value(preferencekeys::server), std::optional<QString>(stored ? server : "old.example"));

        // The next start reads what was stored.
        m_state.reset();
        start();
        // This is where a partly read file shows its limit: with the password missing, T1 was in
        // use before the restart and K0 is back after it.
        QCOMPARE(state().serverKey(), stored ? key : QString("K0"));
        QCOMPARE(state().server(), stored ? server : QString("old.example"));
    }

    // Without a credential store the keys serve this run only; the user is told once and
    // neither secret reaches the preference file.
    void unavailableStoreKeepsKeysForThisRunOnly()
    {
        // init() has already started a state on a working store; it must go before that store is
        // replaced.
        m_state.reset();
        m_credentials = FakeCredentialStore{};
        m_credentials.available = false;
        PlatformServices services;
        services.preferences = m_prefs.get();
        services.credentials = &m_credentials;
        services.fileDialogs = &m_dialogs;
        // Built here rather than with start(), because the spy has to be attached before
        // initState, which gives the notice.
        m_state = std::make_unique<ConfigState>(services);
        QSignalSpy notices(m_state.get(), &ConfigState::notice);
        m_state->initState();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().at(0).toString().contains("not be remembered"));

        loadKeysFile(R"({"token":"SECRET-TOKEN-1","password":"SECRET-PASS-1","server":"reg.example"})");
        QCOMPARE(state().serverKey(), QString("SECRET-TOKEN-1"));
        QCOMPARE(state().password(), QString("SECRET-PASS-1"));
        // Still one: loading keys that cannot be stored does not repeat the notice from the start.
        QCOMPARE(notices.size(), 1);
        // Adding an item makes the state save its list after the secrets are in memory, so the
        // file check below covers that save too.
        state().callback(R"({"name":"x","type":"switch","v":"5","id":"2"})");

        // Every write of the preference store reaches its file at once.
        const QByteArray written = [this] {
            QFile file(iniFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // These two positive checks show that the file was written and could be read; without
        // them, an empty read would satisfy the two checks for absent secrets.
        QVERIFY(written.contains("reg.example"));
        QVERIFY(written.contains("dataseved"));
        QVERIFY(!written.contains("SECRET-TOKEN-1"));
        QVERIFY(!written.contains("SECRET-PASS-1"));
    }

    // A keys file loaded before the credential store answered at start wins over the late
    // answer.
    void aLateStartupReadDoesNotReplaceAKeysFile()
    {
        SlowStore slow;
        slow.values = {{credentialkeys::serverKey, "K0"}, {credentialkeys::password, "P0"}};
        PlatformServices services;
        services.preferences = m_prefs.get();
        services.credentials = &slow;
        services.fileDialogs = &m_dialogs;
        m_state = std::make_unique<ConfigState>(services);
        // The reads made here only queue up in pending, so the state has no stored keys yet.
        m_state->initState();
        loadKeysFile(R"({"token":"T1","password":"P1","server":""})");
        // Each answer leaves the queue before it runs, so one that asks for another read can
        // append to the list without disturbing the loop. The answers deliver K0 and P0, which the
        // state must now ignore.
        while (!slow.pending.isEmpty())
            slow.pending.takeFirst()();
        QCOMPARE(state().serverKey(), QString("T1"));
        QCOMPARE(state().password(), QString("P1"));
        // The state points at the local store, so it must end before that store leaves scope.
        m_state.reset();
    }

    // A refused keys file is named with where and what is wrong; the token and password it
    // holds never reach the notice, whether the JSON reader or the header check refuses it.
    void refusalNeverQuotesTheSecrets_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // A raw control byte is not valid JSON, so the parser refuses it. The token's text starts
        // at column 11 and has 16 characters, which puts the byte at column 27.
        QTest::newRow("control character in the token")
                << QByteArray("{\"token\":\"SECRET-TOKEN-123\x01\",\"password\":\"SECRET-PASS-9\",\"server\":\"\"}")
                << "parse error at line 1, column 27: syntax error while parsing value - invalid string: control "
                   "character U+0001";
        // The password's text starts at column 41 and has 13 characters, so the escape byte is at
        // column 54.
        QTest::newRow("escape sequence in the password")
                << QByteArray("{\"token\":\"SECRET-TOKEN-123\",\"password\":\"SECRET-PASS-9\x1b[2J\",\"server\":\"\"}")
                << "parse error at line 1, column 54: syntax error while parsing value - invalid string: control "
                   "character U+001B";
        // In a raw literal the \n stays two characters, a valid JSON escape. The parser accepts it
        // and yields a real line break, so the later check on the value has to refuse it.
        QTest::newRow("escaped line break in the token")
                << QByteArray(R"({"token":"SECRET-TOKEN-123\n","password":"SECRET-PASS-9","server":""})")
                << "its \"token\" holds a line break or another control character (U+000A)";
        QTest::newRow("escaped bell in the password")
                << QByteArray(R"({"token":"SECRET-TOKEN-123","password":"SECRET-PASS-9\u0007","server":""})")
                << "its \"password\" holds a line break or another control character (U+0007)";
    }
    void refusalNeverQuotesTheSecrets()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QSignalSpy notices(&state(), &ConfigState::notice);
        loadKeysFile(file);
        QCOMPARE(notices.size(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY2(notice.startsWith("keys.json cannot be used as a keys file: "), qPrintable(notice));
        QVERIFY2(notice.contains(reason), qPrintable(notice));
        // Both secrets begin with this word, so a quote from the start of either one is caught.
        QVERIFY2(!notice.contains("SECRET"), qPrintable(notice));
        // The refusal comes before any field is set, so the key from the start is still in use.
        QCOMPARE(state().serverKey(), QString("K0"));
        QCOMPARE(m_credentials.writes, 0);
    }

    void cancelledDialogChangesNothing()
    {
        // init() left no answer queued, which the fake dialog treats as a cancelled choice.
        state()._pickFilekeys();
        QCOMPARE(state().serverKey(), QString("K0"));
        QCOMPARE(m_credentials.writes, 0);
    }
};

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
