// The shared registry's tables on the tests' own PostgreSQL cluster: a station role with only
// the rights recording needs, tables of the previous version changed in place, records
// ordered by the server's clock whatever the stations' clocks say, and texts with a NUL,
// which never leave the station.
#include "postgresregistry.h"
#include "testregistrycluster.h"

#include <QDateTime>
#include <QTest>

namespace {

using Row = SharedRegistry::Row;
using Outcome = SharedRegistry::UpsertOutcome;
using testregistry::asRole;
using testregistry::scalar;

// Values run in the order id, mac, hash, uploaded, station, config, widget. The hash is built from
// the id, so row "7" carries "hash-7"; mac, config and widget are the same in each row, which
// leaves id, time and station to tell records apart.
Row row(const QString &id, const QString &uploaded, const QString &station = QStringLiteral("A"))
{
    return {id, QStringLiteral("6b6579"), QStringLiteral("hash-") + id, uploaded, station,
            QStringLiteral("[\"0201120d00c800\"]"), QStringLiteral("{\"w\":1}")};
}

// ISODate writes whole seconds and, for UTC, a trailing Z, as in 2026-03-01T14:00:01Z.
// Milliseconds are dropped, so compare against the text made here and not against the QDateTime it
// came from.
QString timeText(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

// The tables as the previous version of the program made them.
const char *const version1Tables =
        "CREATE TABLE registry_schema (version integer NOT NULL);"
        "CREATE TABLE devices (id text COLLATE \"C\" PRIMARY KEY, mac text NOT NULL, hash text NOT NULL, "
        "uploaded text COLLATE \"C\" NOT NULL, station text NOT NULL, config text NOT NULL, widget text NOT NULL);"
        "CREATE INDEX devices_newest ON devices (uploaded DESC, id DESC);"
        "INSERT INTO registry_schema (version) VALUES (1);"
        "INSERT INTO devices VALUES ('a', 'm', 'h', '2026-03-01T14:00:01Z', 'A', '[]', '{}'), "
        "('b', 'm', 'h', '2026-03-01T14:00:03Z', 'B', '[]', '{}'), "
        "('c', 'm', 'h', '2026-03-01T14:00:02Z', 'A', '[]', '{\"x\":\"\\u00e9\"}'), "
        "('odd', 'm', 'h', 'not a time', 'A', '[]', '{}')";

// A station's role with the rights of the README's example: it reads and writes the devices,
// reads the version, and may neither delete nor change a table. No rights when there are no
// tables yet.
QString stationRole(const QString &uri)
{
    // Both grants name existing tables, so the order of calls matters: a role made before the
    // tables exist gets neither right. The %1 is left unfilled here for the helper.
    return testregistry::stationRole(uri, {QStringLiteral("GRANT SELECT ON registry_schema TO %1"),
                                           QStringLiteral("GRANT SELECT, INSERT, UPDATE ON devices TO %1")});
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of its _data twin. Each
// test names its own database and expects to find it without tables, also on the second and later
// rows of a data-driven test, which reuse the name.
class TestRegistryTables : public QObject
{
    Q_OBJECT

private slots:
    void stationRoleRecordsWithItsFewRights()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_station"));
        // The owner opens first because that makes the tables; only then can stationRole() grant
        // rights on them.
        PostgresRegistry owner;
        QString error;
        QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
        owner.close();
        const QString station = asRole(uri, stationRole(uri));

        PostgresRegistry registry;
        QVERIFY2(registry.open(station, QString(), &error), qPrintable(error));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(registry.upsert(row(QString::number(i), QStringLiteral("2026-03-01T14:00:0%1Z").arg(i)), &error),
                     qPrintable(error));
        // Device 1 moves from 14:00:01 to 14:00:09 and from station A to B. The upsert must
        // replace its row, so the total below stays 3, and newest first now gives 1, 2, 0. The
        // order in which the records were sent gives the same answer.
        Row rework = row(QStringLiteral("1"), QStringLiteral("2026-03-01T14:00:09Z"), QStringLiteral("B"));
        QVERIFY(registry.upsert(rework, &error).outcome == Outcome::stored);
        QCOMPARE(registry.find(QStringLiteral("1"), &error)->station, QStringLiteral("B"));
        const auto page = registry.page(QString(), 0, 10, true, &error);
        QVERIFY2(page, qPrintable(error));
        QCOMPARE(page->total, 3);
        QCOMPARE(page->rows.front().id, QStringLiteral("1"));
        QStringList exported;
        // The export is checked for its order as well as its content: it has to match the
        // newest-first order of the page.
        QVERIFY2(registry.forEachRow({}, [&](const Row &r) { exported << r.id; return true; }, &error), qPrintable(error));
        QCOMPARE(exported, (QStringList{"1", "2", "0"}));
        // The role is as narrow as the README makes it.
        QVERIFY(scalar(station, "DELETE FROM devices").contains(QStringLiteral("permission denied")));
        // scalar() hands back the server's error text when a statement fails, which is why a
        // refusal can be looked for in its result. The same habit makes an empty result the sign
        // of success for statements that return nothing.
        QVERIFY(scalar(station, "CREATE TABLE other (x int)").contains(QStringLiteral("permission denied")));
    }

    void stationRoleLeavesTheTablesToTheirOwner_data()
    {
        QTest::addColumn<bool>("version1");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << false
                                 << QStringLiteral("The registry's tables are missing, and this login may not make "
                                                   "them: open the registry once as the role that is to own them");
        QTest::newRow("version 1") << true
                                   << QStringLiteral("The registry's tables are of version 1 and this program needs "
                                                     "version 2: open the registry once as the tables' owner");
    }
    void stationRoleLeavesTheTablesToTheirOwner()
    {
        QFETCH(bool, version1);
        QFETCH(QString, expected);
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_owner"));
        if (version1)
            QCOMPARE(scalar(uri, version1Tables), QString());
        PostgresRegistry registry;
        QString error;
        // In the "missing" case the role is made in a database without tables and so has no
        // grants; in the "version 1" case it can read the version but not alter the tables.
        // Opening must fail in both, each with its own advice.
        QVERIFY(!registry.open(asRole(uri, stationRole(uri)), QString(), &error));
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QVERIFY(!registry.isOpen());
        // Asked through the owner's address, so the role's narrow rights cannot hide a table. The
        // count is 0 or 2 as before the failed open: nothing was created and nothing dropped.
        QCOMPARE(scalar(uri, "SELECT count(*) FROM pg_tables WHERE tablename IN ('devices', 'registry_schema')"),
                 version1 ? QStringLiteral("2") : QStringLiteral("0"));
        if (version1)
            QCOMPARE(scalar(uri, "SELECT count(*) FROM devices"), QStringLiteral("4"));
    }

    // Every row of the previous version stays, in its order, and gains the server's instant.
    void version1TablesChangeInPlace()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_migrate"));
        QCOMPARE(scalar(uri, version1Tables), QString());
        // The seven columns are named one by one so that a column added by the change stays out of
        // the comparison. Row c's widget holds a backslash escape, which would show up here if the
        // JSON were rewritten on the way.
        const QString before = scalar(uri, "SELECT string_agg(concat_ws('|', id, mac, hash, uploaded, station, config, "
                                           "widget), ',' ORDER BY id) FROM devices");
        // The first pass changes the tables, the second opens them already changed and must find
        // the same order. Times 14:00:03, 14:00:02 and 14:00:01 give b, c, a; "odd", whose time
        // cannot be read, has to survive and come last.
        for (int open = 0; open < 2; ++open) {
            PostgresRegistry registry;
            QString error;
            QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
            const auto page = registry.page(QString(), 0, 10, true, &error);
            QVERIFY2(page, qPrintable(error));
            QStringList order;
            for (const Row &r : page->rows)
                order << r.id;
            QCOMPARE(order, (QStringList{"b", "c", "a", "odd"}));
        }
        // Joining all versions also proves there is a single row: a version added beside the old
        // one would give two numbers instead of "2".
        QCOMPARE(scalar(uri, "SELECT string_agg(version::text, ',') FROM registry_schema"), QStringLiteral("2"));
        QCOMPARE(scalar(uri, "SELECT string_agg(concat_ws('|', id, mac, hash, uploaded, station, config, widget), ',' "
                             "ORDER BY id) FROM devices"),
                 before);
    }

    // Station A's clock runs a day ahead; station B's rework of the same board comes later by
    // the server's clock and wins. A record that is older by the server's clock changes
    // nothing, and says who holds the newer one.
    void serverClockOrdersTheRecords()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_clocks"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(registry.upsert(row(QStringLiteral("7"), timeText(now.addDays(1)), QStringLiteral("A")), &error).outcome
                == Outcome::stored);
        // This text is a day behind the one station A just stored, so a plain comparison of the
        // uploaded texts would reject the rework. It is kept in a variable because the message
        // further down must quote it exactly.
        const QString reworked = timeText(QDateTime::currentDateTimeUtc());
        Row rework = row(QStringLiteral("7"), reworked, QStringLiteral("B"));
        rework.hash = QStringLiteral("reworked");
        QVERIFY(registry.upsert(rework, &error).outcome == Outcome::stored);
        QCOMPARE(registry.find(QStringLiteral("7"), &error)->hash, QStringLiteral("reworked"));

        const auto older = registry.upsert(row(QStringLiteral("7"), timeText(now.addSecs(-3600)), QStringLiteral("C")),
                                           &error);
        QVERIFY(older.outcome == Outcome::unchanged);
        // An unchanged outcome still converts to true, although the error text is filled in. A
        // caller therefore has to judge by the outcome and not by whether the text is empty.
        QVERIFY(older);
        QCOMPARE(error, QStringLiteral("The registry holds a newer record of device \"7\", from station \"B\" "
                                       "(uploaded %1): this one changed nothing")
                                .arg(reworked));
        QCOMPARE(registry.find(QStringLiteral("7"), &error)->station, QStringLiteral("B"));
    }

    // libpq would send each text up to its NUL: "7\0x" would overwrite board 7.
    void nulNeverLeavesTheStation_data()
    {
        QTest::addColumn<int>("field");
        // The position in this list is the index into the fields array of the test, so both must
        // keep the same order.
        const char *const names[] = {"id", "mac", "hash", "uploaded", "station", "config", "widget"};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(names[i]) << i;
    }
    void nulNeverLeavesTheStation()
    {
        QFETCH(int, field);
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_nul"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // Board 7 of station A is the record a cut-off id would hit; the check at the end looks
        // for it unchanged.
        QVERIFY(registry.upsert(row(QStringLiteral("7"), QStringLiteral("2026-03-01T14:00:00Z")), &error));
        Row hostile = row(QStringLiteral("7x"), QStringLiteral("2026-03-01T15:00:00Z"), QStringLiteral("B"));
        QString *fields[] = {&hostile.id, &hostile.mac, &hostile.hash, &hostile.uploaded,
                             &hostile.station, &hostile.config, &hostile.widget};
        // The NUL goes in after the first character, leaving a non-empty text in front of it: the
        // hash "hash-7x" becomes "h", NUL, "ash-7x". For the one-letter station "B" position 1 is
        // the end, so the NUL is appended.
        fields[field]->insert(1, QChar(0));
        if (field == 0)
            hostile.id = QStringLiteral("7") + QChar(0) + QStringLiteral("x");
        QVERIFY(registry.upsert(hostile, &error).outcome == Outcome::refused);
        QVERIFY2(error.contains(QStringLiteral("NUL character (U+0000)")), qPrintable(error));
        QVERIFY(registry.isOpen());
        // One joined text covers both dangers: a second device would lengthen it, and an
        // overwritten board 7 would read "7 B".
        QCOMPARE(scalar(uri, "SELECT string_agg(id || ' ' || station, ',') FROM devices"), QStringLiteral("7 A"));
        // Reading is guarded like writing. Cut at its NUL this id would be "7", which exists, so a
        // lookup that let it through would return a record for an id nobody stored.
        QVERIFY(!registry.find(QStringLiteral("7") + QChar(0), &error));
        QVERIFY2(error.contains(QStringLiteral("NUL character")), qPrintable(error));
        QVERIFY(!registry.page(QStringLiteral("7") + QChar(0), 0, 10, false, &error));
    }

    // A rule the server's administrator added refuses the record itself: retrying cannot
    // help, and the connection stays for the next record.
    void serverRefusalKeepsTheConnection()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("tables_refused"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // The rule admits ids of up to five characters: "toolong" has seven and is refused,
        // "short" has five and passes.
        QCOMPARE(scalar(uri, "ALTER TABLE devices ADD CONSTRAINT short_ids CHECK (length(id) < 6)"), QString());
        QVERIFY(registry.upsert(row(QStringLiteral("toolong"), QStringLiteral("2026-03-01T14:00:00Z")), &error).outcome
                == Outcome::refused);
        QVERIFY2(error.startsWith(QStringLiteral("The registry server refused: ")), qPrintable(error));
        QVERIFY(registry.isOpen());
        // A second upsert shows more than isOpen() does: PostgreSQL rejects further statements in
        // a transaction that has failed until it is rolled back, so the refusal must leave none
        // behind.
        QVERIFY(registry.upsert(row(QStringLiteral("short"), QStringLiteral("2026-03-01T14:00:00Z")), &error).outcome
                == Outcome::stored);
    }
};

QTEST_GUILESS_MAIN(TestRegistryTables)
#include "test_registrytables.moc"
