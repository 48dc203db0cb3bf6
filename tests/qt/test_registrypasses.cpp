// Every pass of a board in the shared registry, on the tests' own PostgreSQL cluster: passes
// only ever added (a station's role cannot change or delete one), read back newest first
// with the server's time, what the line knew of a board before its pass, the line's yield
// counted on the server against a count made by hand and the station's own count, and passes
// that waited in the outbox.
#include "outboxdelivery.h"
#include "outboxfile.h"
#include "postgresregistry.h"
#include "testregistrycluster.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Outcome = SharedRegistry::UpsertOutcome;
using testregistry::asRole;
using testregistry::scalar;

QString utcText(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

PassRecord pass(const std::string &id, const std::string &result, const std::string &station = "A")
{
    PassRecord p;
    p.recordedAt = utcText(QDateTime::currentDateTimeUtc()).toStdString();
    p.station = station;
    p.operatorName = "Ana";
    p.port = "/dev/ttyUSB0";
    p.adapter = "10c4:ea60";
    p.deviceId = id;
    p.mac = "24:0A:C4:1D:7E:50";
    p.recipe = "3f2a9c0b1d4e";
    p.result = result;
    p.stage = result == "done" ? "done" : "flashing";
    p.reason = result == "done" ? "" : "the flasher ended with status 2";
    p.durations = R"({"flashing":41230,"restarting":2100})";
    return p;
}

// The rights of the README's example.
const QStringList stationGrants{
        QStringLiteral("GRANT SELECT ON registry_schema TO %1"),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE ON devices TO %1"),
        QStringLiteral("GRANT SELECT, INSERT ON passes TO %1"),
        QStringLiteral("GRANT USAGE ON SEQUENCE passes_number_seq TO %1"),
        QStringLiteral("GRANT SELECT ON pass_days TO %1"),
};

QString stationRole(const QString &uri)
{
    return testregistry::stationRole(uri, stationGrants);
}

// The fixture of the report: fourteen passes at times counted from the hour under way (H),
// in the order they happened. The window of the report begins at H-25h+20m.
struct FixturePass {
    const char *id;
    const char *at; // an interval before or after H
    const char *station;
    const char *port;
    const char *adapter;
    const char *result;
    const char *stage;
};
const FixturePass fixture[] = {
        {"a", "-30 hours", "A", "p1", "x", "done", "done"},                 // P1, before the window
        {"b", "-25 hours +10 minutes", "A", "p2", "y", "failed", "flashing"}, // P2, before it, in its first hour
        {"b", "-25 hours +20 minutes", "B", "p1", "x", "done", "done"},     // P3, at its start: rework
        {"c", "-25 hours +40 minutes", "A", "p1", "x", "failed", "identifying"}, // P4
        {"h", "-24 hours +1 minute", "B", "p1", "x", "done", "done"},       // P12, before the chart
        {"g", "-23 hours", "A", "p3", "x", "done", "done"},                 // P11, the chart's first hour
        {"a", "-20 hours", "B", "p2", "y", "failed", "flashing"},           // P5, rework
        {"", "-10 hours +5 minutes", "A", "p2", "", "failed", "identifying"}, // P6, a board with no id
        {"i", "-5 hours", "B", "p2", "y", "failed", "flashing"},            // P14
        {"c", "-3 hours", "A", "p1", "x", "failed", "flashing"},            // P13, rework
        {"d", "-2 hours +30 minutes", "A", "p1", "x", "stopped", "flashing"}, // P7
        {"f", "-1 hours", "A", "p1", "x", "done", "done"},                  // P10, an hour before H
        {"d", "0 hours", "A", "p1", "x", "done", "done"},                   // P8, rework, this hour
        {"e", "0 hours", "B", "p2", "y", "done", "done"},                   // P9, this hour
};

// Seconds since the epoch of H, the hour under way on the server, once the fixture is in.
qint64 insertFixture(const QString &uri)
{
    // An hour that ends while the fixture goes in would move it against the report's hours.
    const int toNextHour = scalar(uri, "SELECT ceil(extract(epoch FROM date_trunc('hour', now()) + interval '1 hour' - now()))")
                                   .toInt();
    if (toNextHour < 15)
        QTest::qWait((toNextHour + 1) * 1000);
    const qint64 hour = scalar(uri, "SELECT extract(epoch FROM date_trunc('hour', now()))::bigint").toLongLong();
    for (const FixturePass &p : fixture) {
        const QString insert = QStringLiteral(
                "INSERT INTO passes (recorded_at, station, operator, port, adapter, device_id, mac, recipe, result, "
                "stage, reason, durations) VALUES (to_timestamp(%1) + interval '%2', '%3', 'Ana', '%4', '%5', '%6', "
                "'', '', '%7', '%8', '', '{}')")
                                       .arg(hour)
                                       .arg(QLatin1String(p.at), QLatin1String(p.station), QLatin1String(p.port),
                                            QLatin1String(p.adapter), QLatin1String(p.id), QLatin1String(p.result),
                                            QLatin1String(p.stage));
        const QString done = scalar(uri, insert.toUtf8().constData());
        if (!done.isEmpty())
            qWarning("%s", qPrintable(done));
    }
    return hour;
}

QString hourKey(qint64 hour, int offset)
{
    return QDateTime::fromSecsSinceEpoch(hour + offset * 3600, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:00:00Z"));
}

// The chart of the last 24 hours, zeros included, with `done` boards at the hours given.
std::vector<PassCount> chart(qint64 hour, const std::map<int, int> &done)
{
    std::vector<PassCount> hours;
    for (int offset = -23; offset <= 0; ++offset)
        hours.push_back({hourKey(hour, offset).toStdString(), done.contains(offset) ? done.at(offset) : 0});
    return hours;
}

} // namespace

class TestRegistryPasses : public QObject
{
    Q_OBJECT

private slots:
    // Passes come back newest first as they were sent, with the server's time: a pass that
    // waited an hour on the station is placed an hour back.
    void passesComeBackNewestFirst()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_back"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        PassRecord waited = pass("7", "failed");
        waited.recordedAt = utcText(QDateTime::currentDateTimeUtc().addSecs(-3600)).toStdString();
        waited.reason = "a'b\";DROP TABLE passes;-- ضوء";
        QVERIFY(registry.recordPass(waited, &error).outcome == Outcome::stored);
        PassRecord rework = pass("7", "done", "B");
        rework.durations = R"({"uploading":900,"flashing":41230})";
        QVERIFY(registry.recordPass(rework, &error).outcome == Outcome::stored);
        QVERIFY(registry.recordPass(pass("8", "done"), &error));

        const auto passes = registry.passesOf(QStringLiteral("7"), &error);
        QVERIFY2(passes, qPrintable(error));
        QCOMPARE(passes->size(), 2u);
        PassRecord expected = rework;
        expected.recordedAt = passes->at(0).recordedAt;
        QCOMPARE(passes->at(0), expected);
        QCOMPARE(passes->at(1).reason, waited.reason);
        const qint64 back = QDateTime::fromString(QString::fromStdString(passes->at(1).recordedAt), Qt::ISODate)
                                    .secsTo(QDateTime::fromString(QString::fromStdString(waited.recordedAt), Qt::ISODate));
        QVERIFY2(std::abs(back) <= 2, qPrintable(QString::number(back)));
        QCOMPARE(scalar(uri, "SELECT string_agg(first_pass::text, ',' ORDER BY number) FROM passes"),
                 QStringLiteral("true,false,true"));
        QCOMPARE(registry.passesOf(QStringLiteral("missing"), &error)->size(), 0u);
        QVERIFY(!registry.passesOf(QStringLiteral("7") + QChar(0), &error));
    }

    // What the line knew of a board: its passes, the last done one, and the MAC its devices'
    // row holds (the key's MAC, as the board gives it), else the MAC of its newest done pass:
    // a failed pass may have been another board's, refused as a conflict.
    void earlierPassesOfABoard()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_earlier"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        QCOMPARE(*registry.earlierPasses(QStringLiteral("7"), &error), EarlierPasses{});
        QVERIFY(registry.recordPass(pass("7", "done", "A"), &error));
        PassRecord later = pass("7", "done", "B");
        later.operatorName = "Ivo";
        later.mac = "24:0A:C4:00:00:01";
        QVERIFY(registry.recordPass(later, &error));
        PassRecord intruder = pass("7", "failed", "C");
        intruder.mac = "24:0A:C4:00:00:99";
        QVERIFY(registry.recordPass(intruder, &error));
        auto earlier = registry.earlierPasses(QStringLiteral("7"), &error);
        QVERIFY2(earlier, qPrintable(error));
        QCOMPARE(earlier->count, 3);
        QCOMPARE(earlier->lastDoneStation, std::string("B"));
        QCOMPARE(earlier->lastDoneOperator, std::string("Ivo"));
        QCOMPARE(earlier->lastDoneAt, registry.passesOf(QStringLiteral("7"), &error)->at(1).recordedAt);
        QCOMPARE(earlier->heldMac, std::string("24:0A:C4:00:00:01"));

        const QString key = QString::fromLatin1(QByteArray("7-5C:CF:7F:C0:FF:03").toHex());
        QVERIFY(registry.upsert({QStringLiteral("7"), key, QStringLiteral("h"), QStringLiteral("2026-03-01T14:00:00Z"),
                                 QStringLiteral("A"), QStringLiteral("[]"), QStringLiteral("{}")},
                                &error));
        earlier = registry.earlierPasses(QStringLiteral("7"), &error);
        QCOMPARE(earlier->heldMac, std::string("5C:CF:7F:C0:FF:03"));
        QVERIFY(isConflict(*earlier, "24:0A:C4:1D:7E:50"));
        QCOMPARE(registry.earlierPasses(QString(), &error)->count, 0);
    }

    // The station adds passes and reads them; it can neither change nor delete one, nor
    // touch the daily count, nor say which pass was a board's first.
    void stationRoleOnlyAddsPasses()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_station"));
        PostgresRegistry owner;
        QString error;
        QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
        owner.close();
        const QString station = asRole(uri, stationRole(uri));
        PostgresRegistry registry;
        QVERIFY2(registry.open(station, QString(), &error), qPrintable(error));
        QVERIFY2(registry.recordPass(pass("7", "done"), &error), qPrintable(error));
        QVERIFY2(registry.earlierPasses(QStringLiteral("7"), &error), qPrintable(error));
        const auto report = registry.report(QString(), QString(), &error);
        QVERIFY2(report, qPrintable(error));
        QCOMPARE(report->done, 1);
        const char *const forbidden[] = {
                "UPDATE passes SET result = 'done'",
                "DELETE FROM passes",
                "TRUNCATE passes",
                "UPDATE pass_days SET passes = 100",
                "DELETE FROM pass_days",
                "INSERT INTO pass_days VALUES (now(), 'A', 'result', 'done', 100)",
                "ALTER TABLE passes DISABLE TRIGGER pass_recorded",
                "DROP TRIGGER pass_recorded ON passes",
        };
        for (const char *statement : forbidden)
            QVERIFY2(scalar(station, statement).contains(QStringLiteral("must be owner"))
                             || scalar(station, statement).contains(QStringLiteral("permission denied")),
                     statement);
        // The server decides which pass is a board's first, whatever the station says.
        QCOMPARE(scalar(station, "INSERT INTO passes (recorded_at, station, operator, port, adapter, device_id, mac, "
                                 "recipe, result, stage, reason, durations, first_pass) VALUES (now(), 'A', '', '', '', "
                                 "'7', '', '', 'done', 'done', '', '{}', true)"),
                 QString());
        QCOMPARE(scalar(uri, "SELECT string_agg(first_pass::text, ',' ORDER BY number) FROM passes"),
                 QStringLiteral("true,false"));
        QCOMPARE(scalar(uri, "SELECT string_agg(key || '=' || passes, ',' ORDER BY key) FROM pass_days"),
                 QStringLiteral("done=1,done first=1"));
    }

    // Tables made by a program that knew no passes: the station still records devices, and
    // its passes wait (unreachable, not refused) until the owner opens the registry once.
    void passesWaitForTheOwner()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_owner"));
        PostgresRegistry owner;
        QString error;
        QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
        owner.close();
        QCOMPARE(scalar(uri, "DROP TABLE passes, pass_days; DROP FUNCTION pass_recorded()"), QString());
        const QString role = stationRole(uri);
        const QString station = asRole(uri, role);
        PostgresRegistry registry;
        QVERIFY2(registry.open(station, QString(), &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(registry.upsert({QStringLiteral("7"), QStringLiteral("6b6579"), QStringLiteral("h"),
                                 QStringLiteral("2026-03-01T14:00:00Z"), QStringLiteral("A"), QStringLiteral("[]"),
                                 QStringLiteral("{}")},
                                &error));
        QVERIFY(registry.recordPass(pass("7", "done"), &error).outcome == Outcome::unreachable);
        QVERIFY2(error.startsWith(QStringLiteral("The registry has no table of passes yet, and this login may not make "
                                                 "it: open the registry once as its owner")),
                 qPrintable(error));
        QCOMPARE(scalar(uri, "SELECT to_regclass('passes') IS NULL"), QStringLiteral("t"));

        QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
        QCOMPARE(scalar(uri, "SELECT string_agg(version::text, ',') FROM registry_schema"), QStringLiteral("2"));
        testregistry::grantRole(uri, role, stationGrants);
        QVERIFY2(registry.open(station, QString(), &error), qPrintable(error));
        QVERIFY2(registry.recordPass(pass("7", "done"), &error), qPrintable(error));
    }

    // A text with a NUL never leaves the station; one the server cannot take is refused and
    // the connection stays.
    void refusedPassesKeepTheConnection()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_refused"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        PassRecord nul = pass(std::string("7\0x", 3), "done");
        QVERIFY(registry.recordPass(nul, &error).outcome == Outcome::refused);
        QVERIFY2(error.contains(QStringLiteral("NUL character (U+0000)")), qPrintable(error));
        PassRecord broken = pass("7", "done");
        broken.durations = "{\"flashing\":";
        QVERIFY(registry.recordPass(broken, &error).outcome == Outcome::refused);
        QVERIFY2(error.startsWith(QStringLiteral("The registry server refused: ")), qPrintable(error));
        QVERIFY(registry.isOpen());
        QVERIFY(registry.recordPass(pass("7", "done"), &error).outcome == Outcome::stored);
        QCOMPARE(scalar(uri, "SELECT count(*) FROM passes"), QStringLiteral("1"));
    }

    // The figures of the fixture, counted by hand (see its comments): the window's first
    // day and the day under way are read pass by pass, the days between from the count.
    void reportCountsAsByHand()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_report"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        const qint64 h = insertFixture(uri);
        const QString since = QDateTime::fromSecsSinceEpoch(h - 25 * 3600 + 20 * 60, Qt::UTC).toString(Qt::ISODate);

        auto report = registry.report(since, QString(), &error);
        QVERIFY2(report, qPrintable(error));
        PassReport expected;
        expected.since = since.toStdString();
        expected.until = report->until;
        expected.passes = 12;
        expected.done = 6;
        expected.failed = 5;
        expected.stopped = 1;
        expected.firstPasses = 8;
        expected.firstPassesDone = 4;
        expected.doneLastHour = 2;
        expected.doneByHour = chart(h, {{-23, 1}, {-1, 1}, {0, 2}});
        expected.failuresByStage = {{"flashing", 3}, {"identifying", 2}};
        expected.failuresByPort = {{"p2", 3}, {"p1", 2}};
        expected.failuresByAdapter = {{"x", 2}, {"y", 2}, {"", 1}};
        QCOMPARE(*report, expected);
        // The station's own count of the same passes, as the server stored them, agrees.
        std::vector<PassRecord> all;
        for (const char *id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", ""}) {
            const auto passes = registry.passesOf(QString::fromLatin1(id), &error);
            QVERIFY2(passes, qPrintable(error));
            all.insert(all.end(), passes->rbegin(), passes->rend());
        }
        QCOMPARE(all.size(), std::size(fixture));
        QCOMPARE(*report, passReport(all, since.toStdString(), report->until, ""));
        const qint64 untilHour = QDateTime::fromString(QString::fromStdString(report->until), Qt::ISODate).toSecsSinceEpoch() / 3600 * 3600;
        QCOMPARE(untilHour, h);

        report = registry.report(since, QStringLiteral("A"), &error);
        QVERIFY2(report, qPrintable(error));
        expected.station = "A";
        expected.until = report->until;
        expected.passes = 7;
        expected.done = 3;
        expected.failed = 3;
        expected.stopped = 1;
        expected.firstPasses = 5;
        expected.firstPassesDone = 2;
        expected.doneLastHour = 1;
        expected.doneByHour = chart(h, {{-23, 1}, {-1, 1}, {0, 1}});
        expected.failuresByStage = {{"identifying", 2}, {"flashing", 1}};
        expected.failuresByPort = {{"p1", 2}, {"p2", 1}};
        expected.failuresByAdapter = {{"x", 2}, {"", 1}};
        QCOMPARE(*report, expected);
        QCOMPARE(*report, passReport(all, since.toStdString(), report->until, "A"));

        report = registry.report(QString(), QString(), &error);
        QVERIFY2(report, qPrintable(error));
        expected = {};
        expected.until = report->until;
        expected.passes = 14;
        expected.done = 7;
        expected.failed = 6;
        expected.stopped = 1;
        expected.firstPasses = 10;
        expected.firstPassesDone = 5;
        expected.doneLastHour = 2;
        expected.doneByHour = chart(h, {{-23, 1}, {-1, 1}, {0, 2}});
        expected.failuresByStage = {{"flashing", 4}, {"identifying", 2}};
        expected.failuresByPort = {{"p2", 4}, {"p1", 2}};
        expected.failuresByAdapter = {{"y", 3}, {"x", 2}, {"", 1}};
        QCOMPARE(*report, expected);
        QCOMPARE(*report, passReport(all, "", report->until, ""));

        QVERIFY(!registry.report(QStringLiteral("not a time"), QString(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("The registry server refused: ")), qPrintable(error));
    }

    // A pass kept in the outbox while the server is away goes once it is back, exactly once,
    // with the devices' records around it; a pass the server refuses is set aside.
    void passesWaitInTheOutbox()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("passes_outbox"));
        {
            PostgresRegistry maker;
            QString error;
            QVERIFY2(maker.open(uri, QString(), &error), qPrintable(error));
        }
        QTemporaryDir dir;
        const QString outbox = dir.filePath(QStringLiteral("registry-outbox.json"));
        const QString away = QStringLiteral("postgresql:///passes_outbox?host=/nonexistent-socket-folder");
        PostgresRegistry down;
        SharedRecord device{"7", "6b6579", "h", "2026-03-01T14:00:00Z", "A", "[]", "{}"};
        QCOMPARE(deliverToSharedRegistry(down, away, QString(), outbox, device).waiting, 1);
        QCOMPARE(deliverToSharedRegistry(down, away, QString(), outbox, SharedRecord{.pass = pass("7", "done")}).waiting, 2);
        PassRecord broken = pass("8", "failed");
        broken.reason = std::string("cut\0off", 7);
        QCOMPARE(deliverToSharedRegistry(down, away, QString(), outbox, SharedRecord{.pass = broken}).waiting, 3);

        PostgresRegistry up;
        const OutboxDelivery delivered =
                deliverToSharedRegistry(up, uri, QString(), outbox, SharedRecord{.pass = pass("9", "done")});
        QVERIFY2(delivered.error.isEmpty(), qPrintable(delivered.error));
        QCOMPARE(delivered.waiting, 0);
        QCOMPARE(delivered.sent, 3);
        QCOMPARE(delivered.refused, 1);
        QCOMPARE(OutboxFile::count(OutboxFile::refusedPath(outbox)), 1);
        QCOMPARE(scalar(uri, "SELECT string_agg(device_id, ',' ORDER BY number) FROM passes"), QStringLiteral("7,9"));
        QCOMPARE(scalar(uri, "SELECT string_agg(id, ',') FROM devices"), QStringLiteral("7"));
        // Sent again, nothing comes twice.
        QCOMPARE(sendSharedOutbox(up, uri, QString(), outbox).sent, 0);
        QCOMPARE(scalar(uri, "SELECT count(*) FROM passes"), QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestRegistryPasses)
#include "test_registrypasses.moc"
