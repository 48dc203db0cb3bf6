#include "appsettings.h"
#include "boardpass.h"
#include "boardstation.h"
#include "fakepgserver.h"
#include "sharedregistry.h"
#include "sharedregistrylink.h"
#include "sharedrows.h"
#include "stationlogline.h"
#include "testregistrycluster.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int passTimeoutMs = 30000;
const QString boardMac = QStringLiteral("24:0A:C4:1D:7E:50");
const UsbId cp2102{0x10c4, 0xea60};

// The fields of one CSV line as RFC 4180 quotes them.
QStringList csvFields(const QString &line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == '"' && i + 1 < line.size() && line.at(i + 1) == '"')
            fields.last() += c, ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields << QString();
        else
            fields.last() += c;
    }
    return fields;
}

QStringList logLines(const BoardStation &station)
{
    return QString::fromUtf8(station.file("station-log.csv")).split("\r\n", Qt::SkipEmptyParts).mid(1);
}

// data.json holding one device recorded by a board of `mac`.
QByteArray registryHolding(const QString &id, const QString &mac)
{
    const QByteArray key = (id + "-" + mac).toUtf8().toHex();
    return R"([{"id":")" + id.toUtf8() + R"(","hash":"0f0f","mac":")" + key + R"(","uploaded":"2026-12-10T09:00:00Z"}])";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool sentConfiguration(const DeviceSimulator &device)
{
    const auto &received = device.received();
    return std::any_of(received.begin(), received.end(),
                       [](const QByteArray &m) { return m.startsWith(R"({"type":"debug")"); });
}

// Runs one pass of the station's only board (put on its port again for a pass after the first).
bool runPass(BoardStation &station, const QString &port)
{
    QSignalSpy ended(station.batch.get(), &StationBatch::passFinished);
    if (!station.batch->pass(port))
        station.batch->addPort(port);
    return station.batch->startOne(port) && ended.wait(passTimeoutMs);
}

// A station whose board 4711 carries the work of operator Ana on station B.
StationWork anasWork(const BoardStation &station)
{
    StationWork work = station.work(false);
    work.operatorName = QStringLiteral("Ana");
    work.recipe = QStringLiteral("0123456789ab");
    return work;
}

const EarlierPasses threeBefore{3, "2026-12-10T09:00:00Z", "B", "Ana", "24:0A:C4:1D:7E:50"};

// A registry whose deliveries hang until the gate opens (or the link interrupts them), and
// which answers every look-up at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};

class HangingDeliveries : public SharedRegistry
{
public:
    explicit HangingDeliveries(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    bool open(const QString &, const QString &, QString *) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    UpsertResult upsert(const Row &, QString *error) override
    {
        std::unique_lock<std::mutex> lock(m_gate->mutex);
        ++m_gate->waiting;
        m_gate->changed.notify_all();
        m_gate->changed.wait(lock, [this] { return m_gate->open; });
        *error = QStringLiteral("interrupted");
        return {UpsertOutcome::unreachable};
    }
    std::optional<Row> find(const QString &, QString *) override { return std::nullopt; }
    std::optional<Page> page(const QString &, qint64, int, bool, QString *) override { return std::nullopt; }
    bool forEachRow(const QString &, const std::function<bool(const Row &)> &, QString *) override { return false; }
    UpsertResult recordPass(const PassRecord &, QString *error) override { return upsert({}, error); }
    std::optional<std::vector<PassRecord>> passesOf(const QString &, QString *) override { return std::nullopt; }
    std::optional<EarlierPasses> earlierPasses(const QString &id, QString *error) override
    {
        if (id == "4711")
            return threeBefore;
        *error = QStringLiteral("no such test board");
        return std::nullopt;
    }
    std::optional<PassReport> report(const QString &, const QString &, QString *) override { return std::nullopt; }
    void setTimeLimit(int) override {}
    void interrupt() override
    {
        std::lock_guard<std::mutex> guard(m_gate->mutex);
        m_gate->open = true;
        m_gate->changed.notify_all();
    }

private:
    std::shared_ptr<Gate> m_gate;
    bool m_open = false;
};

} // namespace

// A board's passes on record at a data.json station and with a shared registry: every pass in
// the station log with the station, operator, adapter, recipe and stage times; a board met
// before is rework; an id held for another board's MAC is a conflict that sends nothing.
class TestPassRecords : public QObject
{
    Q_OBJECT
private slots:
    void aBoardMetBeforeIsReworkAndEveryPassIsLogged()
    {
        BoardStation station;
        station.preferences.values.insert(settingskeys::stationName, "B");
        SimulatedDevice device;
        device.id = "4711";
        BoardPass *first = station.board(device, cp2102);
        QVERIFY(first);
        const QString port = first->port();
        station.batch->setWork(anasWork(station));
        QSignalSpy earlier(first, &BoardPass::earlierChanged);
        QVERIFY(runPass(station, port));
        QCOMPARE(first->stage(), BoardPass::Stage::done);
        QCOMPARE(earlier.size(), 1);
        QCOMPARE(first->earlier(), EarlierPasses());
        QVERIFY(!first->rework());
        const PassRecord firstRecord = first->passRecord();

        // Taken off and put back: the same board, its first pass on record.
        QVERIFY(station.batch->removePort(port));
        QVERIFY(runPass(station, port));
        BoardPass *second = station.batch->pass(port);
        QCOMPARE(second->stage(), BoardPass::Stage::done);
        QVERIFY(second->rework());
        QVERIFY(!second->duplicate());
        QCOMPARE(second->earlier().count, 1);
        QCOMPARE(station.batch->reworkCount(), 1);
        QCOMPARE(station.batch->doneCount(), 2);
        const QString day = QString::fromStdString(firstRecord.recordedAt).left(10);
        const QString words = "rework: pass 2, last done " + day + " on station B by Ana";
        QCOMPARE(QString::fromStdString(second->passRecord().reason), words);

        const QStringList lines = logLines(station);
        QCOMPARE(lines.size(), 2);
        const QString reasons[] = {QString(), words};
        for (int n = 0; n < 2; ++n) {
            const QStringList fields = csvFields(lines.at(n));
            QCOMPARE(fields.size(), 12);
            QCOMPARE(fields.mid(1, 6), (QStringList{port, "4711", boardMac, "done", "done", reasons[n]}));
            QCOMPARE(fields.mid(7, 4), (QStringList{"B", "Ana", "10c4:ea60", "0123456789ab"}));
            // Milliseconds of each stage the pass went through, in their order.
            const auto durations = nlohmann::ordered_json::parse(fields.at(11).toStdString(), nullptr, false);
            QVERIFY2(durations.is_object() && durations.size() == 2, qPrintable(fields.at(11)));
            QCOMPARE(durations.begin().key(), std::string("identifying"));
            QCOMPARE((++durations.begin()).key(), std::string("uploading"));
            for (const auto &ms : durations)
                QVERIFY(ms.is_number_integer() && ms.get<int>() >= 0);
        }
        // The log reads back as the passes' records.
        const auto read = readStationLog(station.file("station-log.csv").toStdString());
        QCOMPARE(read.size(), std::size_t(2));
        QVERIFY(read.front() == firstRecord);
        QVERIFY(read.back() == second->passRecord());
    }

    // data.json holds the id for a board: of another MAC it is a conflict, whatever the case
    // and separators of the MAC; of this board's MAC it is rework.
    void anIdHeldForAnotherMacIsAConflict_data()
    {
        QTest::addColumn<QString>("heldMac");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("another board") << "AA:BB:CC:DD:EE:FF" << true;
        QTest::newRow("this board") << boardMac << false;
        QTest::newRow("this board, in lower case") << "24:0a:c4:1d:7e:50" << false;
    }
    void anIdHeldForAnotherMacIsAConflict()
    {
        QFETCH(QString, heldMac);
        QFETCH(bool, conflict);
        BoardStation station;
        const QByteArray registry = registryHolding("4711", heldMac);
        QVERIFY(writeFile(station.dir.filePath("data.json"), registry));
        SimulatedDevice device;
        device.id = "4711";
        BoardPass *pass = station.board(device);
        QVERIFY(pass);
        station.batch->setWork(anasWork(station));
        QVERIFY(runPass(station, pass->port()));
        QCOMPARE(pass->conflict(), conflict);
        QCOMPARE(pass->rework(), !conflict);
        QCOMPARE(station.batch->reworkCount(), conflict ? 0 : 1);
        const QStringList fields = csvFields(logLines(station).value(0));
        QCOMPARE(fields.size(), 12);
        if (!conflict) {
            QCOMPARE(pass->stage(), BoardPass::Stage::done);
            QVERIFY(fields.at(6).startsWith("rework: pass 2, last done 2026-12-10"));
            return;
        }
        const QString words = "conflict: device id 4711 is held by the board with MAC " + heldMac;
        QCOMPARE(pass->stage(), BoardPass::Stage::failed);
        QCOMPARE(pass->failedStage(), BoardPass::Stage::identifying);
        QCOMPARE(pass->result(), words);
        QCOMPARE(pass->conflictText(), words);
        QVERIFY(!sentConfiguration(*station.devices.back()));
        QCOMPARE(station.file("data.json"), registry);
        // The pass itself is on record.
        QCOMPARE(fields.mid(2, 5), (QStringList{"4711", boardMac, "identifying", "failed", words}));
    }

    // What cannot be looked up is unknown: the pass goes on and its line says why.
    void anUnreadableRegistryLeavesThePassGoing()
    {
        BoardStation station;
        QVERIFY(QDir(station.dir.path()).mkdir("data.json"));
        BoardPass *pass = station.board("4712");
        QVERIFY(pass);
        station.batch->setWork(station.work(false));
        QVERIFY(runPass(station, pass->port()));
        QCOMPARE(pass->stage(), BoardPass::Stage::done);
        QVERIFY(!pass->rework());
        QVERIFY2(pass->earlierUnknown().startsWith("data.json: "), qPrintable(pass->earlierUnknown()));
        const QString reason = csvFields(logLines(station).value(0)).value(6);
        QVERIFY2(reason.startsWith("earlier passes unknown: data.json: "), qPrintable(reason));
    }

    // A look-up has a connection of its own: a delivery that hangs never holds a pass up.
    void aLookUpNeverWaitsBehindADelivery()
    {
        QTemporaryDir dir;
        const auto gate = std::make_shared<Gate>();
        SharedRegistryLink link(QStringLiteral("postgresql:///line"), dir.filePath("registry-outbox.json"), nullptr,
                                [gate] { return std::make_unique<HangingDeliveries>(gate); });
        link.start(QString());
        SharedRecord device;
        device.id = "7";
        link.record(device);
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            QVERIFY(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->waiting == 1; }));
        }
        struct Answer {
            std::optional<EarlierPasses> earlier;
            QString error;
        };
        QList<Answer> answers;
        QObject context;
        for (const QString id : {"4711", "4712"})
            link.lookUpEarlier(id, &context, [&answers](const std::optional<EarlierPasses> &earlier, const QString &error) {
                answers << Answer{earlier, error};
            });
        QTRY_COMPARE(answers.size(), 2);
        QVERIFY(answers.at(0).earlier == threeBefore);
        QVERIFY(!answers.at(1).earlier);
        QCOMPARE(answers.at(1).error, QString("no such test board"));
        // The delivery still hangs; closing the link interrupts it.
        QVERIFY(link.delivering());
    }

    // A shared registry that cannot be reached, or does not answer, is unknown too; the pass
    // waits a bounded while at most, and its record waits in the outbox with the device's.
    void aRegistryAwayLeavesThePassGoing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("refused") << false << "The registry server cannot be reached: ";
        QTest::newRow("silent") << true << "no answer within 5 s";
    }
    void aRegistryAwayLeavesThePassGoing()
    {
        QFETCH(bool, silent);
        QFETCH(QString, unknown);
        std::optional<FakePgServer> server;
        quint16 port = 0;
        if (silent) {
            server.emplace(FakePgServer::Answer::nothing);
            port = server->port();
        } else {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        BoardStation station;
        station.preferences.values.insert(settingskeys::registryUrl,
                                          QStringLiteral("postgresql://line@127.0.0.1:%1/line").arg(port));
        BoardPass *pass = station.board("4713");
        QVERIFY(pass);
        station.batch->setWork(anasWork(station));
        QVERIFY(runPass(station, pass->port()));
        QCOMPARE(pass->stage(), BoardPass::Stage::done);
        QVERIFY2(pass->earlierUnknown().startsWith(unknown), qPrintable(pass->earlierUnknown()));
        QTRY_COMPARE(readOutbox(station.file("registry-outbox.json").toStdString()).value_or(std::vector<SharedRecord>()).size(),
                     std::size_t(2));
        const auto outbox = *readOutbox(station.file("registry-outbox.json").toStdString());
        QCOMPARE(outbox.front().id, std::string("4713"));
        QVERIFY(!outbox.front().pass);
        QVERIFY(outbox.back().pass == pass->passRecord());
        QVERIFY(outbox.back().pass->reason.starts_with("earlier passes unknown: " + unknown.toStdString()));
    }
};

QTEST_GUILESS_MAIN(TestPassRecords)
#include "test_passrecords.moc"
