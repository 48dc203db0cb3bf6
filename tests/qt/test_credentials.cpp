// The server token and password in the credential store: moved out of the preference
// store, read back after a restart from a real Secret Service, and kept for the run only
// (with one notice) when there is none.
#include "configstate.h"
#include "credentialstore.h"
#include "fakecredentialstore.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "keychaincredentialstore.h"
#include "preferencekeys.h"
#include "settingspreferencestore.h"

#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Generous bounds for asynchronous answers: they only end a test that hangs.
constexpr int answerWaitMs = 30000;

// Set in the child process that runs without a Secret Service.
const char childVariable[] = "DAZ_CREDENTIALS_CHILD";
// Path of the preference file the child writes. The parent opens the same file after the child has
// ended.
const char childIniVariable[] = "DAZ_CHILD_INI";
// Path of the keys file the parent prepares and the child loads through its fake file dialog.
const char childKeysVariable[] = "DAZ_CHILD_KEYS";

// Distinctive texts, so that a plain byte search through a preference file finds them if they were
// ever written there.
const QByteArray secretToken = "SECRET-TOKEN-7f3a";
const QByteArray secretPassword = "SECRET-PASS-91c2";

// Each call gives a new random name, which keeps a test apart from entries of other runs. A test
// that needs two stores to see the same entries must keep the name in a variable.
QString uniqueService()
{
    return "DAZ Uvezer test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Turns the asynchronous read into a plain call by running the event loop until the callback
// fires. After the time limit it returns a default ReadResult instead of an answer.
CredentialStore::ReadResult readNow(CredentialStore &store, const QString &key)
{
    std::optional<CredentialStore::ReadResult> answer;
    store.read(key, [&](const CredentialStore::ReadResult &r) { answer = r; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, answerWaitMs))
        return {};
    return *answer;
}

// The same wait for write and remove. The job receives the callback to pass on; the result is true
// only if an answer came in time and reported success.
bool doneNow(const std::function<void(CredentialStore::WriteDone)> &job)
{
    std::optional<bool> answer;
    job([&](bool ok) { answer = ok; });
    return QTest::qWaitFor([&] { return answer.has_value(); }, answerWaitMs) && *answer;
}

// Passes every call on and counts the answers, so a test can wait for them.
class CountingStore : public CredentialStore
{
public:
    // The inner store is held by reference and not owned, so it has to outlive this object.
    explicit CountingStore(CredentialStore &inner) : m_inner(inner) {}
    // Counts answers, not calls, and failures as well as successes.
    int answered = 0;
    void read(const QString &key, ReadDone done) override
    {
        // The count goes up before the answer is passed on. The callback captures this, so the
        // wrapper must stay alive until its answers have come.
        m_inner.read(key, [this, done](const ReadResult &r) { ++answered; done(r); });
    }
    void write(const QString &key, const QString &value, WriteDone done) override
    {
        m_inner.write(key, value, [this, done](bool ok) { ++answered; done(ok); });
    }
    void remove(const QString &key, WriteDone done) override
    {
        m_inner.remove(key, [this, done](bool ok) { ++answered; done(ok); });
    }

private:
    CredentialStore &m_inner;
};

// Looks at the environment variable alone; it does not prove that a Secret Service answers on that
// bus.
bool haveSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// QVERIFY expands to a plain return on failure, so it needs a void function. It marks the running
// test as failed and leaves this helper, not its caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The first tests use fakes, the later ones the real keychain adapter, which needs a session bus.
// They share one temporary directory, so each uses file names of its own.
class TestCredentials : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void oldPreferenceValuesMoveIntoTheCredentialStore()
    {
        FakePreferenceStore prefs;
        prefs.values = {{preferencekeys::oldServerKey, "OLD-K"}, {preferencekeys::oldPassword, "OLD-P"},
                        {preferencekeys::server, "reg.example"}};
        FakeCredentialStore credentials;
        PlatformServices services{.preferences = &prefs, .credentials = &credentials};
        ConfigState state(services);
        QSignalSpy notices(&state, &ConfigState::notice);
        // The checks below follow without any wait, which works because the fake store answers
        // inside the call. The tests with the real adapter have to wait instead.
        state.initState();
        QCOMPARE(state.serverKey(), QString("OLD-K"));
        QCOMPARE(state.password(), QString("OLD-P"));
        QCOMPARE(state.server(), QString("reg.example"));
        QCOMPARE(credentials.values.value(credentialkeys::serverKey), QString("OLD-K"));
        QCOMPARE(credentials.values.value(credentialkeys::password), QString("OLD-P"));
        // Both halves of the move are checked: the value has arrived in the credential store, and
        // its old copy is gone from the preferences.
        QVERIFY(!prefs.values.contains(preferencekeys::oldServerKey));
        QVERIFY(!prefs.values.contains(preferencekeys::oldPassword));
        QCOMPARE(notices.size(), 0);
    }

    // The old values serve this run and stay where they are until a run can move them.
    void unavailableStoreLeavesOldValuesInPlace()
    {
        FakePreferenceStore prefs;
        prefs.values = {{preferencekeys::oldServerKey, "OLD-K"}, {preferencekeys::oldPassword, "OLD-P"}};
        FakeCredentialStore credentials;
        credentials.available = false;
        PlatformServices services{.preferences = &prefs, .credentials = &credentials};
        ConfigState state(services);
        QSignalSpy notices(&state, &ConfigState::notice);
        state.initState();
        QCOMPARE(state.serverKey(), QString("OLD-K"));
        QCOMPARE(state.password(), QString("OLD-P"));
        // Two values are affected but one notice is expected, so the notice belongs to the run and
        // not to each key.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(prefs.values.value(preferencekeys::oldServerKey), QString("OLD-K"));
    }

    // A stored host that is not a plain host name is kept as stored (the registration then
    // refuses it), never replaced by the default host.
    void storedServerIsKeptAsStored()
    {
        FakePreferenceStore prefs;
        prefs.values = {{preferencekeys::server, "evil.example/steal?x="}};
        FakeCredentialStore credentials;
        PlatformServices services{.preferences = &prefs, .credentials = &credentials};
        ConfigState state(services);
        state.initState();
        QCOMPARE(state.server(), QString("evil.example/steal?x="));
    }

    void keychainAdapterStoresReadsAndRemoves()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus with a Secret Service (run under test.sh)");
        KeychainCredentialStore store(uniqueService());
        // A missing entry is not a missing store: available is true and value is unset.
        // ConfigState depends on that difference to decide whether the user must be told.
        QVERIFY(readNow(store, "absent").available);
        QVERIFY(!readNow(store, "absent").value);
        // The value holds a non-ASCII letter and a space, so the round trip also covers the text
        // encoding.
        QVERIFY(doneNow([&](auto done) { store.write("k", "v\u00e9 1", done); }));
        QCOMPARE(readNow(store, "k").value, std::optional<QString>("v\u00e9 1"));
        QVERIFY(doneNow([&](auto done) { store.remove("k", done); }));
        QVERIFY(!readNow(store, "k").value);
        // Removing a key that is already gone has to report success.
        QVERIFY(doneNow([&](auto done) { store.remove("k", done); }));
    }

    // Keys file loaded, program closed, started again: the same keys come back from the
    // Secret Service, and the preference file never saw them.
    void keysSurviveARestart()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus with a Secret Service (run under test.sh)");
        // The name is kept because the second run must open the same entries; calling
        // uniqueService() again would give an empty store.
        const QString service = uniqueService();
        const QString ini = m_dir.filePath("restart.conf");
        const QString keys = m_dir.filePath("keys.json");
        writeFile(keys, R"({"token":")" + secretToken + R"(","password":")" + secretPassword +
                                R"(","server":"reg.example:8443"})");
        {
            // This block is the first run. Its state and stores are destroyed at the closing
            // brace, before the second run opens the same preference file and service name.
            SettingsPreferenceStore prefs(ini);
            KeychainCredentialStore credentials(service);
            FakeFileDialogs dialogs;
            dialogs.answers << keys;
            ConfigState state({.preferences = &prefs, .credentials = &credentials, .fileDialogs = &dialogs});
            state._pickFilekeys();
            QCOMPARE(state.serverKey(), QString(secretToken));
            // The writes are queued ahead of this read.
            QCOMPARE(readNow(credentials, credentialkeys::password).value, std::optional<QString>(secretPassword));
        }
        SettingsPreferenceStore prefs(ini);
        KeychainCredentialStore credentials(service);
        // The second run has no file dialogs, so the keys file cannot be the source of what it
        // shows: the secrets must come from the credential store and the server from the
        // preferences.
        ConfigState state({.preferences = &prefs, .credentials = &credentials});
        QSignalSpy redraws(&state, &ConfigState::changed);
        QSignalSpy notices(&state, &ConfigState::notice);
        state.initState();
        // The real store answers later, through the event loop. The wait is for the password
        // alone, so the server key checked next must have arrived by then as well.
        QVERIFY(QTest::qWaitFor([&] { return !state.password().isEmpty(); }, answerWaitMs));
        QCOMPARE(state.serverKey(), QString(secretToken));
        QCOMPARE(state.password(), QString(secretPassword));
        QCOMPARE(state.server(), QString("reg.example:8443"));
        QCOMPARE(notices.size(), 0);

        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The whole file is searched as bytes, so a secret would be found under whatever key it
        // was stored.
        QVERIFY(!written.contains(secretToken) && !written.contains(secretPassword));

        // Entries in the Secret Service outlive this process, so they are removed here. The result
        // is ignored, as the checks are already done.
        for (const QString &key : {credentialkeys::serverKey, credentialkeys::password})
            doneNow([&](auto done) { credentials.remove(key, done); });
    }

    void oldValuesMoveIntoTheSecretService()
    {
        if (!haveSessionBus())
            QSKIP("needs a session bus with a Secret Service (run under test.sh)");
        const QString service = uniqueService();
        FakePreferenceStore prefs;
        prefs.values = {{preferencekeys::oldServerKey, "OLD-K"}, {preferencekeys::oldPassword, "OLD-P"}};
        KeychainCredentialStore credentials(service);
        ConfigState state({.preferences = &prefs, .credentials = &credentials});
        state.initState();
        // Once the password is visible there is no further wait, so the old preference entries
        // must be gone by that time too.
        QVERIFY(QTest::qWaitFor([&] { return !state.password().isEmpty(); }, answerWaitMs));
        QCOMPARE(state.serverKey(), QString("OLD-K"));
        QVERIFY(!prefs.values.contains(preferencekeys::oldServerKey));
        QVERIFY(!prefs.values.contains(preferencekeys::oldPassword));
        QCOMPARE(readNow(credentials, credentialkeys::serverKey).value, std::optional<QString>("OLD-K"));
        for (const QString &key : {credentialkeys::serverKey, credentialkeys::password})
            doneNow([&](auto done) { credentials.remove(key, done); });
    }

    // The real adapter in a process whose session bus is missing, or answers nothing: the
    // store counts as unavailable, the user is told once, nothing lands in the clear.
    void withoutSecretService_data()
    {
        // The two rows fail in different ways: with no bus the socket path does not exist and
        // connecting fails, while the silent bus takes the connection and leaves the handshake
        // without a reply, so a time limit has to end it.
        QTest::addColumn<bool>("silentBus");
        QTest::newRow("no bus") << false;
        QTest::newRow("bus that never answers") << true;
    }
    void withoutSecretService()
    {
        QFETCH(bool, silentBus);
        // Each row gets its own preference file, so the server name found at the end was written
        // by that row's child.
        const QString ini = m_dir.filePath(QString("child-%1.conf").arg(silentBus));
        const QString keys = m_dir.filePath("child-keys.json");
        writeFile(keys, R"({"token":")" + secretToken + R"(","password":")" + secretPassword +
                                R"(","server":"reg.example"})");
        QLocalServer silent;   // listens and never accepts: the client's handshake hangs
        if (silentBus)
            QVERIFY(silent.listen(m_dir.filePath("silent-bus")));

        // The bus address belongs to the whole process and has to be set before the first
        // connection. The test therefore starts its own program again with a changed environment
        // and leaves its own untouched.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childVariable, "1");
        env.insert(childIniVariable, ini);
        env.insert(childKeysVariable, keys);
        env.insert("DBUS_SESSION_BUS_ADDRESS",
                   silentBus ? "unix:path=" + silent.fullServerName() : "unix:path=" + m_dir.filePath("no-bus"));
        env.remove("DBUS_SYSTEM_BUS_ADDRESS");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming a function on the command line makes Qt Test run that one test only.
        child.start(QCoreApplication::applicationFilePath(), {"childWithoutSecretService"});
        // Longer than the child's two waits of 30 seconds together, so a child that times out can
        // still report its own failure.
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A skipped test also exits with 0. The PASS line proves that the child really ran the
        // checks.
        QVERIFY2(output.contains("PASS   : TestCredentials::childWithoutSecretService"), output.constData());

        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // Finding the server shows that the child did save its preferences; without this, an empty
        // file would pass the search for secrets below.
        QVERIFY(written.contains("reg.example"));
        QVERIFY(!written.contains(secretToken) && !written.contains(secretPassword));
    }

    // Runs only as the child of withoutSecretService.
    void childWithoutSecretService()
    {
        // As a private slot this also runs in the normal test run, where the variable is not set
        // and it skips itself.
        if (!qEnvironmentVariableIsSet(childVariable))
            QSKIP("runs as a child process of withoutSecretService");
        SettingsPreferenceStore prefs(qEnvironmentVariable(childIniVariable));
        KeychainCredentialStore keychain(uniqueService(), 1000);
        CountingStore credentials(keychain);
        FakeFileDialogs dialogs;
        dialogs.answers << qEnvironmentVariable(childKeysVariable);
        ConfigState state({.preferences = &prefs, .credentials = &credentials, .fileDialogs = &dialogs});
        QSignalSpy notices(&state, &ConfigState::notice);
        state.initState();
        // Two answers are expected from the start: one read each for the server key and the
        // password.
        QVERIFY(QTest::qWaitFor([&] { return credentials.answered == 2; }, answerWaitMs));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().at(0).toString().contains("not be remembered"));

        // With no store the loaded keys still have to serve the current run, so all three values
        // are checked straight after the pick.
        state._pickFilekeys();
        QCOMPARE(state.serverKey(), QString(secretToken));
        QCOMPARE(state.password(), QString(secretPassword));
        QCOMPARE(state.server(), QString("reg.example"));
        // Both writes fail, without a second notice.
        QVERIFY(QTest::qWaitFor([&] { return credentials.answered == 4; }, answerWaitMs));
        // By now four answers have come: two reads and two writes, all without a usable store. The
        // count of notices is still the one from the start.
        QCOMPARE(notices.size(), 1);
    }
};

QTEST_MAIN(TestCredentials)
#include "test_credentials.moc"
