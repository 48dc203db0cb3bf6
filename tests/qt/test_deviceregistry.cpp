// The registry while others touch it: a data.json that links to a file other stations share,
// another program cutting or rewriting the file while it is read, a pipe or folder in its
// place, a lock held by someone else (waited for off the event loop, with a time-out) and an
// unreadable file moved aside with a word to the user.
#include "configstate.h"
#include "deviceregistry.h"
#include "fakepreferencestore.h"
#include "registryrecorder.h"
#include "save.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString hash(64, QLatin1Char('b'));
const QString uploadTime = QStringLiteral("2026-03-02T10:00:00Z");

// The ids of a registry text; no value when it is not one.
std::optional<QStringList> idsIn(const QByteArray &text)
{
    const auto entries = readDeviceRegistry(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!entries)
        return std::nullopt;
    QStringList ids;
    for (const RegistryEntry &entry : *entries)
        ids << QString::fromStdString(entry.id);
    return ids;
}

QByteArray registryOf(int devices)
{
    QByteArray text = "[";
    for (int i = 0; i < devices; ++i)
        text += (i ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(i) + R"(","hash":")" + QByteArray(64, 'a')
                + R"(","mac":"6b6579","uploaded":"2026-03-01T14:05:09Z"})";
    return text + "]";
}

} // namespace

class TestDeviceRegistry : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { QDir::setCurrent(m_startDir); }

    // Two stations whose data.json links (one directly, one through a second link) to one
    // shared file meet at the shared file's lock, and both devices land in it; the links stay.
    void linkedRegistryIsLockedWhereItIsWritten()
    {
        QVERIFY(QDir().mkpath(path("a")) && QDir().mkpath(path("b")) && QDir().mkpath(path("shared")));
        QVERIFY(QFile::link(path("shared/data.json"), path("a/data.json"))); // dangling until the first record
        QVERIFY(QFile::link("../shared/link.json", path("b/data.json")));
        QVERIFY(QFile::link("data.json", path("shared/link.json")));

        {
            QLockFile held(path("shared/data.json.lock"));
            QVERIFY(held.tryLock(0));
            for (const char *station : {"a", "b"}) {
                const RegistryRecord record =
                    tryRecordDevice(path(station) + "/data.json", station, hash, "6b", uploadTime);
                QCOMPARE(record.outcome, RegistryRecord::Busy);
                QVERIFY2(record.error.contains("shared/data.json.lock"), qPrintable(record.error));
            }
        }
        QCOMPARE(tryRecordDevice(path("a/data.json"), "a", hash, "6b", uploadTime).outcome, RegistryRecord::Recorded);
        QCOMPARE(tryRecordDevice(path("b/data.json"), "b", hash, "6b", uploadTime).outcome, RegistryRecord::Recorded);
        QCOMPARE(idsIn(readAll(path("shared/data.json"))), QStringList({"a", "b"}));
        QVERIFY(QFileInfo(path("a/data.json")).isSymLink() && QFileInfo(path("b/data.json")).isSymLink());
        QVERIFY(!QFile::exists(path("a/data.json.lock")) && !QFile::exists(path("shared/data.json.lock")));

        QVERIFY(QFile::link("loop2.json", path("loop1.json")) && QFile::link("loop1.json", path("loop2.json")));
        const RegistryRecord loop = tryRecordDevice(path("loop1.json"), "c", hash, "6b", uploadTime);
        QCOMPARE(loop.outcome, RegistryRecord::Failed);
        QVERIFY(loop.error.contains("loop"));
    }

    // A pipe, a folder or a device where the file should be is refused at once, left as it
    // is and without a lock left behind; a pipe is never waited on.
    void fileThatIsNotAFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("pipe") << "pipe" << "it is not a regular file (a pipe or a device)";
        QTest::newRow("link to a pipe") << "link to a pipe" << "it is not a regular file (a pipe or a device)";
        QTest::newRow("folder") << "folder" << "it is a folder, not a file";
    }
    void fileThatIsNotAFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString registry = path("data.json");
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(registry));
        } else {
            const QString fifo = kind == "pipe" ? registry : path("fifo");
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            if (fifo != registry)
                QVERIFY(QFile::link(fifo, registry));
        }
        const RegistryRecord record = tryRecordDevice(registry, "7", hash, "6b", uploadTime);
        QCOMPARE(record.outcome, RegistryRecord::Failed);
        QCOMPARE(record.error, why);
        QCOMPARE(QDir(path(".")).entryList({"data.json*", "fifo*"}, QDir::AllEntries | QDir::System).size(),
                 kind == "link to a pipe" ? 2 : 1);
    }

    // A text cut at a NUL ("7\0x" sent as "7") would name another board in the shared
    // registry: such a device is not recorded, and data.json stays as it was.
    void textWithNulIsNotRecorded_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("uploaded");
        QTest::addColumn<QString>("why");
        const QString nul = QStringLiteral("7") + QChar(0) + QStringLiteral("x");
        QTest::newRow("id") << nul << "6b" << uploadTime << "the device's id holds a NUL character (U+0000): not recorded";
        QTest::newRow("key") << "8" << nul << uploadTime << "the device's key holds a NUL character (U+0000): not recorded";
        QTest::newRow("upload time") << "8" << "6b" << nul
                                     << "the device's upload time holds a NUL character (U+0000): not recorded";
    }
    void textWithNulIsNotRecorded()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, uploaded);
        QFETCH(QString, why);
        const QString registry = path("data.json");
        QVERIFY(writeAll(registry, registryOf(8)));
        const RegistryRecord record = tryRecordDevice(registry, id, hash, key, uploaded);
        QCOMPARE(record.outcome, RegistryRecord::Failed);
        QCOMPARE(record.error, why);
        QCOMPARE(readAll(registry), registryOf(8));
    }

    // Another program cuts the file and rewrites it in place, two bytes changed, while it is
    // recorded into: never a crash, and every recording is refused for the moment or leaves
    // a new data.json that is a registry holding the device.
    void fileChangedWhileReadIsNeverSplicedBroken()
    {
        const QString registry = path("data.json");
        const QByteArray text = registryOf(2000);
        int recorded = 0;
        for (int round = 0; round < 8; ++round) {
            QVERIFY(writeAll(registry, text));
            const int fd = ::open(QFile::encodeName(registry).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            std::atomic<bool> stop{false};
            std::thread other([&, round] {
                QByteArray changed = text;
                changed[1] = 'x'; // "[x"id":..." is not JSON
                for (int turn = 0; !stop; ++turn) {
                    const QByteArray &bytes = turn % 2 ? changed : text;
                    if (::ftruncate(fd, round % 2 ? 0 : text.size() / 2) != 0
                        || ::pwrite(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0) != bytes.size())
                        return;
                }
            });
            RegistryRecord record;
            for (int attempt = 0; attempt < 20; ++attempt) {
                record = tryRecordDevice(registry, "new", hash, "6b", uploadTime);
                if (record.outcome != RegistryRecord::Busy)
                    break;
            }
            stop = true;
            other.join();
            ::close(fd);
            // The other program wrote into the old file; a recorded device is in a new one.
            QVERIFY2(record.outcome != RegistryRecord::Failed, qPrintable(record.error));
            if (record.outcome == RegistryRecord::Busy) {
                QCOMPARE(record.error, QStringLiteral("another program was changing the file"));
                continue;
            }
            ++recorded;
            const auto ids = idsIn(readAll(registry));
            QVERIFY(ids);
            QVERIFY(ids->contains("new"));
            QFile::remove(registry);
            for (const QString &aside : QDir(path(".")).entryList({"data.json.corrupt-*"}))
                QFile::remove(path(aside));
        }
        qInfo("recorded in %d of 8 rounds", recorded);
    }

    // While another program holds the lock the event loop goes on; the device is recorded
    // once the lock is free, or given up with a clear reason after the wait's limit.
    void heldLockIsWaitedForOffTheLoop()
    {
        const QString registry = path("data.json");
        auto held = std::make_unique<QLockFile>(registry + ".lock");
        QVERIFY(held->tryLock(0));
        RegistryRecorder recorder;
        QSignalSpy recorded(&recorder, &RegistryRecorder::recorded);
        QSignalSpy settled(&recorder, &RegistryRecorder::settled);
        recorder.record(registry, "7", hash, "6b", uploadTime);
        recorder.record(registry, "8", hash, "6b", uploadTime);
        QVERIFY(recorder.pending());
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        QTest::qWait(300);
        QVERIFY2(ticks > 0, "the loop stood still while the lock was held");
        QCOMPARE(recorded.size(), 0);
        held.reset();
        QTRY_COMPARE(recorded.size(), 2);
        QCOMPARE(settled.size(), 1);
        QVERIFY(!recorder.pending());
        QCOMPARE(idsIn(readAll(registry)), QStringList({"7", "8"}));

        held = std::make_unique<QLockFile>(registry + ".lock");
        QVERIFY(held->tryLock(0));
        QSignalSpy notRecorded(&recorder, &RegistryRecorder::notRecorded);
        recorder.setWaitLimit(200);
        recorder.record(registry, "9", hash, "6b", uploadTime);
        QTRY_COMPARE(notRecorded.size(), 1);
        QCOMPARE(notRecorded.first().first().toString(),
                 QStringLiteral("another program holds %1.lock, still after 0.2 s of waiting").arg(registry));
        QCOMPARE(idsIn(readAll(registry)), QStringList({"7", "8"}));
    }

    // Closing the window does not drop a device still waiting for the lock: it lands once the
    // other program lets go, and the window closes after it.
    void closingRecordsWhatWaits()
    {
        QVERIFY(QDir::setCurrent(m_dir->path()));
        const QString registry = path("data.json");
        QLockFile held(registry + ".lock");
        QVERIFY(held.tryLock(0));
        FakePreferenceStore prefs;
        ConfigState state({.preferences = &prefs});
        state.saveOrUpdateJson("7", hash, "6b");
        QVERIFY(state.recordingPending());
        std::thread letGo([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held.unlock();
        });
        state.dispose();
        letGo.join();
        QVERIFY(!state.recordingPending());
        QCOMPARE(idsIn(readAll(registry)), QStringList({"7"}));
    }

    // An unreadable registry is moved aside and the window says where, naming the file.
    void unreadableRegistryIsReportedByName()
    {
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QVERIFY(writeAll(path("data.json"), "[{\"id\":"));
        FakePreferenceStore prefs;
        ConfigState state({.preferences = &prefs});
        QSignalSpy notices(&state, &ConfigState::notice);
        QSignalSpy recorded(&state, &ConfigState::deviceRecorded);
        state.saveOrUpdateJson("7", hash, "6b");
        QCOMPARE(recorded.size(), 1);
        const QStringList aside = QDir(m_dir->path()).entryList({"data.json.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(path(aside.first())), QByteArray("[{\"id\":"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 "data.json could not be read as a device list: it was kept as " + aside.first() + " and a new list begun");
        QCOMPARE(idsIn(readAll(path("data.json"))), QStringList({"7"}));
    }
};

QTEST_MAIN(TestDeviceRegistry)
#include "test_deviceregistry.moc"
