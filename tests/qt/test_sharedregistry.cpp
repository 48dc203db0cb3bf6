// The shared registry's client and its outbox against a real PostgreSQL server.
#include "outboxdelivery.h"
#include "postgresregistry.h"
#include "sharedregistrylink.h"
#include "sharedrows.h"
#include "testregistrycluster.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <libpq-fe.h>

#include <set>

namespace {

using Row = SharedRegistry::Row;

// Builds a complete record from an id and an upload time, so a test can work out what a search has
// to find. Id "dev05" gets the hash "hash-dev05" and a key whose decoded text is "dev05-macdev05";
// "macdev05" therefore occurs in the key alone, not in the id or the hash.
Row row(const QString &id, const QString &uploaded, const QString &station = QStringLiteral("bench 1"))
{
    // "mac" holds the device key as hex, as data.json does: the id, then the MAC it carries.
    const QString key = QString::fromLatin1((id + QStringLiteral("-mac") + id).toUtf8().toHex());
    // The values are positional and follow the member order of Row: id, mac, hash, uploaded,
    // station, config, widget. All are strings, so two swapped values would still compile.
    return {id, key, QStringLiteral("hash-") + id, uploaded, station,
            QStringLiteral("[\"0201120d00c800\"]"), QStringLiteral("{\"w\":\"") + id + QStringLiteral("\"}")};
}

// A time in the hour after 14:00 UTC, given in seconds: 75 becomes 2026-03-01T14:01:15Z. Values
// from 0 to 3599 give a valid minute; the largest used here is 299.
QString timeText(int second)
{
    // The padding to two digits keeps the text the same length throughout, so a comparison as text
    // gives the same order as a comparison as time.
    return QStringLiteral("2026-03-01T14:%1:%2Z").arg(second / 60, 2, 10, QLatin1Char('0')).arg(second % 60, 2, 10, QLatin1Char('0'));
}

using testregistry::scalar;

} // namespace

// The tests take differently named databases, so rows and schema changes of one test are not seen
// by another and the counts below can be exact. Inside a test the order of steps matters, since
// later checks build on the rows recorded before them.
class TestSharedRegistry : public QObject
{
    Q_OBJECT

private:
    // Gives a test the address of its own database, for the named login role if there is one. It
    // ends the run with qFatal when there is no cluster, because QVERIFY leaves a function with a
    // plain return and cannot be used in one that returns a string.
    QString database(const QString &name, const QString &role = QString())
    {
        const QString uri = testregistry::freshDatabase(name, role);
        if (uri.isEmpty())
            qFatal("no test cluster: run through ctest, whose fixture starts one");
        return uri;
    }

private slots:
    // The rows go through the stages at which an opening can fail: an address that does not parse,
    // a password written into the address, a login the server refuses, and a server that does not
    // answer. "expected" is a fragment of the message, since text from libpq may follow it.
    void refusalsSayWhatToDo_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        const QString folder = testregistry::clusterFolder();
        QTest::newRow("not a URI") << QStringLiteral("db.example line") << QString()
                                   << QStringLiteral("The registry address is not a PostgreSQL connection URI");
        QTest::newRow("bad port") << QStringLiteral("postgresql://db.example:port/line") << QString()
                                  << QStringLiteral("The registry address is not a PostgreSQL connection URI");
        // A URI can carry a password in two places, before the @ and as a query parameter, and
        // both have to be refused. This row looks for the advice about the credential store, the
        // next one for the advice about ~/.pgpass.
        QTest::newRow("password in the URI") << QStringLiteral("postgresql://tester:hunter2@/line?host=") + folder
                                             << QString() << QStringLiteral("credential store (key \"registryPassword\")");
        QTest::newRow("password as a parameter") << QStringLiteral("postgresql:///line?password=hunter2&host=") + folder
                                                 << QString() << QStringLiteral("~/.pgpass");
        // The address names the role but holds no password; the wrong one is handed to open()
        // separately, so the refusal comes from the server and not from the check of the address.
        QTest::newRow("wrong password") << QStringLiteral("postgresql:///refusals?user=tester&host=") + folder
                                        << QStringLiteral("hunter2")
                                        << QStringLiteral("The registry server refused the login: ");
        // libpq looks in the user's own password file when it is given no password. Pointing
        // passfile at a path that does not exist keeps the result independent of the machine the
        // test runs on.
        QTest::newRow("no password") << QStringLiteral("postgresql:///refusals?user=tester&passfile=/nonexistent&host=") + folder
                                     << QString() << QStringLiteral("The registry server refused the login: ");
        // libpq takes a host that begins with a slash as the folder of a Unix socket, so this
        // fails at once without a name lookup or a network timeout.
        QTest::newRow("server away") << QStringLiteral("postgresql:///refusals?host=/nonexistent-socket-folder")
                                     << QString() << QStringLiteral("The registry server cannot be reached: ");
    }
    void refusalsSayWhatToDo()
    {
        QFETCH(QString, uri);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        // Made anew for each data row. The two login rows need the database and the role to exist;
        // otherwise the server could refuse them for another reason than the password.
        database(QStringLiteral("refusals"), QStringLiteral("tester"));
        PostgresRegistry registry;
        QString error;
        QVERIFY(!registry.open(uri, password, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        // The password must not come back in the message, whichever way it was given: in the
        // address, as a parameter or as the argument of open().
        QVERIFY2(!error.contains(QStringLiteral("hunter2")), qPrintable(error));
        QVERIFY(!registry.isOpen());
    }

    void passwordLoginAndTablesMadeOnce()
    {
        const QString uri = database(QStringLiteral("login"), QStringLiteral("tester"));
        // The first round meets an empty database and makes the tables, the second finds them
        // there. The rounds record different ids, "0" and "1", so a table made again would show as
        // a missing row.
        for (int i = 0; i < 2; ++i) {
            PostgresRegistry registry;
            QString error;
            QVERIFY2(registry.open(uri, testregistry::testerPassword, &error), qPrintable(error));
            QVERIFY2(registry.upsert(row(QString::number(i), timeText(i)), &error), qPrintable(error));
        }
        // Everything after the question mark is replaced, so that the checks below log in as the
        // postgres user instead of the role under test.
        const QString owner = uri.section(QLatin1Char('?'), 0, 0) + QStringLiteral("?host=") + testregistry::clusterFolder()
                              + QStringLiteral("&user=postgres");
        // string_agg joins all the rows of registry_schema. Had the second opening added its
        // version again, the result would be the number twice with a comma between, and not the
        // single number.
        QCOMPARE(scalar(owner, "SELECT string_agg(version::text, ',') FROM registry_schema"),
                 QString::number(PostgresRegistry::schemaVersion));
        QCOMPARE(scalar(owner, "SELECT count(*) FROM devices"), QStringLiteral("2"));
    }

    void newerTablesAreRefused()
    {
        const QString uri = database(QStringLiteral("newer"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        registry.close();
        // The UPDATE sits in a WITH clause so that the statement also returns a value for scalar()
        // to read. The count of 1 shows that exactly one version row was changed. The test needs 9
        // to stay above schemaVersion; a schema that reaches 9 needs a larger number here.
        QCOMPARE(scalar(uri, "WITH s AS (UPDATE registry_schema SET version = 9 RETURNING 1) SELECT count(*) FROM s"),
                 QStringLiteral("1"));
        QVERIFY(!registry.open(uri, QString(), &error));
        // The message has to name both versions, the one found in the database and the one this
        // program knows.
        QVERIFY2(error.contains(QStringLiteral("version 9, newer than this program knows (%1)").arg(PostgresRegistry::schemaVersion)), qPrintable(error));
    }

    // Ids, MACs and texts come from devices and users: they travel as parameters, whatever
    // they hold.
    void awkwardTextsComeBackExactly()
    {
        const QString uri = database(QStringLiteral("awkward"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // The ids try to end a quoted string, to end a VALUES list, and to pass for a parameter
        // number, a byte escape and LIKE wildcards; the last one also has letters outside Latin.
        const QStringList ids{QStringLiteral("a'b\";DROP TABLE devices;--"), QStringLiteral("'); DELETE FROM devices; --"),
                              QStringLiteral("$1 \\x00 %_ ضوء")};
        for (const QString &id : ids) {
            Row r = row(id, timeText(1));
            // The escaped quotes, the character outside Latin-1 and the final line break must all
            // come back, so the text has to be stored as it is and not parsed and written out
            // again.
            r.widget = QStringLiteral("{\"name\":\"Salle \\\"1\\\"; ☃\"}\n");
            QVERIFY2(registry.upsert(r, &error), qPrintable(error));
            const auto back = registry.find(id, &error);
            QVERIFY2(back, qPrintable(error));
            QCOMPARE(back->id, id);
            QCOMPARE(back->widget, r.widget);
            QCOMPARE(back->config, r.config);
            QCOMPARE(back->station, r.station);
        }
        // One row for each id shows that the DROP and DELETE inside the ids were stored as text
        // and not run.
        QCOMPARE(scalar(uri, "SELECT count(*) FROM devices"), QString::number(ids.size()));
        // An unknown id is not an error: find() returns nothing and leaves the error text empty. A
        // caller tells "no such device" from a failed query by that text.
        QVERIFY(!registry.find(QStringLiteral("missing"), &error));
        QVERIFY(error.isEmpty());
    }

    // Three records of device 7 arrive in the order 10, 5, 20 seconds. The upload time decides
    // which one stays, not the order of arrival.
    void newestUploadWins()
    {
        const QString uri = database(QStringLiteral("newest"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        Row first = row(QStringLiteral("7"), timeText(10), QStringLiteral("A"));
        QVERIFY(registry.upsert(first, &error));
        Row older = row(QStringLiteral("7"), timeText(5), QStringLiteral("B"));
        older.hash = QStringLiteral("old");
        // A record that loses to a newer one still counts as a successful upsert. A caller that
        // took it for a failure would keep sending a record the registry has no use for.
        QVERIFY(registry.upsert(older, &error));
        QCOMPARE(registry.find(QStringLiteral("7"), &error)->station, QStringLiteral("A"));
        Row newer = row(QStringLiteral("7"), timeText(20), QStringLiteral("B"));
        newer.hash = QStringLiteral("new");
        QVERIFY(registry.upsert(newer, &error));
        const auto back = registry.find(QStringLiteral("7"), &error);
        // Station and hash are both compared because the newer record has to replace the row as a
        // whole, not leave a mixture of the two.
        QCOMPARE(back->station, QStringLiteral("B"));
        QCOMPARE(back->hash, QStringLiteral("new"));
    }

    // Two stations record at the same time, each through its own connection: ids of their
    // own and ids both configured; every device is one row, holding the newest record.
    void twoStationsAtOnce()
    {
        const QString uri = database(QStringLiteral("stations"));
        {
            PostgresRegistry maker; // the tables, before the race
            QString error;
            QVERIFY2(maker.open(uri, QString(), &error), qPrintable(error));
        }
        // Both threads count their failures here and the test's own thread checks the sum after
        // they end. A QVERIFY inside the lambda would merely leave the lambda, and the thread
        // would look as if it had finished normally.
        std::atomic<int> failures{0};
        // The registry is created inside the lambda, so each thread has a connection of its own; a
        // libpq connection must not be used by two threads at once. The lambda holds uri and
        // failures by reference, so they have to outlive both threads.
        const auto station = [&](const QString &name, int offset) {
            PostgresRegistry registry;
            QString error;
            if (!registry.open(uri, QString(), &error))
                ++failures;
            for (int i = 0; i < 300; ++i) {
                // 0..99 both stations; 100..299 their own.
                const QString id = i < 100 ? QStringLiteral("shared-%1").arg(i) : QStringLiteral("%1-%2").arg(name).arg(i);
                // Station B's record of a shared device is the newer one, by three seconds: the
                // server orders records by its own clock less the wait each station measured, in
                // whole seconds, so two records a second apart can meet as a tie.
                if (!registry.upsert(row(id, timeText(i < 100 ? i + offset : i), name), &error))
                    ++failures;
            }
        };
        QThread *a = QThread::create(station, QStringLiteral("A"), 0);
        // The offset makes B's shared records the newer ones: shared-40 is uploaded at 14:00:40 by
        // A and at 14:00:43 by B. The ids from 100 on do not use it.
        QThread *b = QThread::create(station, QStringLiteral("B"), 3);
        a->start();
        b->start();
        QVERIFY(a->wait(60000) && b->wait(60000));
        delete a;
        delete b;
        QCOMPARE(failures.load(), 0);
        // 100 shared devices and 200 of each station's own make 500. A lost insert would give
        // fewer rows, a duplicated shared id more.
        QCOMPARE(scalar(uri, "SELECT count(*) FROM devices"), QStringLiteral("500"));
        QCOMPARE(scalar(uri, "SELECT count(DISTINCT id) FROM devices"), QStringLiteral("500"));
        // B has to hold all the shared devices, in whatever order the two threads happened to
        // reach the server.
        QCOMPARE(scalar(uri, "SELECT count(*) FROM devices WHERE id LIKE 'shared-%' AND station = 'B'"), QStringLiteral("100"));
    }

    void pagesNewestFirstAndSearchOnTheServer()
    {
        const QString uri = database(QStringLiteral("pages"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // dev00 to dev29, one second apart, so dev29 is the newest and the order of the pages is
        // fixed.
        for (int i = 0; i < 30; ++i)
            QVERIFY(registry.upsert(row(QStringLiteral("dev%1").arg(i, 2, 10, QLatin1Char('0')), timeText(i)), &error));
        // This id and the next differ where a search for "%_o" matters: both contain "_o", but
        // just this one has the percent sign before it. If the search took % and _ as wildcards,
        // it would find the other one too.
        QVERIFY(registry.upsert(row(QStringLiteral("50%_off"), timeText(1)), &error));
        QVERIFY(registry.upsert(row(QStringLiteral("50x_ofX"), timeText(1)), &error));

        // The arguments are the search, the number of rows to skip, the most rows to return and
        // whether to count them all. The total is 32, the 30 numbered devices and the two above,
        // although the page holds 10.
        auto page = registry.page(QString(), 0, 10, true, &error);
        QVERIFY2(page, qPrintable(error));
        QCOMPARE(page->total, 32);
        QCOMPARE(page->rows.size(), 10u);
        QCOMPARE(page->rows.front().id, QStringLiteral("dev29"));
        QCOMPARE(page->rows.front().station, QStringLiteral("bench 1"));
        // A page leaves the widget text out, while find() returns it, as the test of awkward texts
        // shows.
        QVERIFY(page->rows.front().widget.isEmpty());
        // Skipping 10 rows passes over dev29 to dev20, so the page begins at dev19. No count was
        // asked for, and the total says so with -1 instead of a number that could be taken for a
        // real one.
        page = registry.page(QString(), 10, 10, false, &error);
        QCOMPARE(page->rows.front().id, QStringLiteral("dev19"));
        QCOMPARE(page->total, -1);

        struct Search {
            QString text;
            QStringList ids;
        };
        // The two searches that match ten devices have an empty list here and are checked by their
        // count below. MACDEV1 can match through the decoded key alone: "dev10-macdev10" holds it,
        // the id and the hash do not.
        const Search searches[] = {
                {QStringLiteral("DEV2"), {}}, // the ids of this registry are lower case; any case matches
                {QStringLiteral("%_o"), {QStringLiteral("50%_off")}},
                {QStringLiteral("hash-dev05"), {QStringLiteral("dev05")}},
                {QStringLiteral("MACDEV1"), {}},
                {QStringLiteral("' OR '1'='1"), {}},
        };
        // Each search runs twice, as a page and as a stream. Both must give the same rows in the
        // same order, or an export would differ from the list on the screen.
        for (const Search &s : searches) {
            page = registry.page(s.text, 0, 100, true, &error);
            QVERIFY2(page, qPrintable(error));
            QStringList ids;
            for (const Row &r : page->rows)
                ids << r.id;
            if (s.text == QStringLiteral("DEV2"))
                QCOMPARE(ids.size(), 10); // dev20..dev29
            else if (s.text == QStringLiteral("MACDEV1"))
                QCOMPARE(ids.size(), 10); // dev10..dev19
            else
                QCOMPARE(ids, s.ids);
            QCOMPARE(page->total, ids.size());
            // Streamed for an export, the search finds the same rows in the same order.
            QStringList streamed;
            QVERIFY2(registry.forEachRow(s.text, [&](const Row &r) { streamed << r.id; return true; }, &error),
                     qPrintable(error));
            QCOMPARE(streamed, ids);
        }
    }

    // The search finds a MAC in the key's text through the server's index of it: exactly the
    // rows the regular expression over the key's hex finds, whatever the key holds, and a key
    // that reads as no text is still recorded and found by its id.
    void searchFindsTheMacTextTheKeyCarries()
    {
        const QString uri = database(QStringLiteral("keysearch"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        // Both indexes have to be there after a plain open(): the searches below would give the
        // same rows without them, so their absence would not show in the results.
        QCOMPARE(scalar(uri, "SELECT count(*) FROM pg_indexes WHERE indexname IN ('devices_mac', 'devices_grams')"),
                 QStringLiteral("2"));
        const auto hexOf = [](const QByteArray &text) { return QString::fromLatin1(text.toHex()); };
        // Keys that are hard to decode: upper-case hex, letters that are no hex digits, an odd
        // number of digits, a zero byte, bytes that are not UTF-8, no dash, nothing at all. The
        // explicit length 11 is needed because QByteArray would otherwise stop at the zero byte.
        const struct {
            QString id, key, hash;
        } rows[] = {
                {QStringLiteral("board1"), hexOf("board1-24:0A:C4:1D:7E:50").toUpper(), QStringLiteral("0f0f")},
                {QStringLiteral("board2"), hexOf("board2-aa:bb:cc:dd:ee:f0-x-y"), QStringLiteral("ab12")},
                {QStringLiteral("bad-hex"), QStringLiteral("626164zz2d41zz42"), QStringLiteral("77")},
                {QStringLiteral("odd"), hexOf("odd-QR").append(QLatin1Char('3')), QStringLiteral("77")},
                {QStringLiteral("no hex"), QStringLiteral("not hex at all - 2d41"), QStringLiteral("77")},
                {QStringLiteral("nul"), hexOf(QByteArray("nul-AB\0CD-z", 11)), QStringLiteral("77")},
                {QStringLiteral("utf8"), hexOf("utf8-M\xc3\xb6\xc3\x9f:\xc3\x89-rest"), QStringLiteral("77")},
                {QStringLiteral("latin"), hexOf("latin-q\xc3\x41\xff\xc3\xa9-r"), QStringLiteral("77")},
                {QStringLiteral("50%_off"), hexOf("50%_off-a_b%c"), QStringLiteral("hash-Q")},
                {QStringLiteral("nodash"), hexOf("nodash"), QStringLiteral("77")},
                {QStringLiteral("empty"), QString(), QStringLiteral("77")},
                {QStringLiteral("ends"), hexOf("ends-qz-"), QStringLiteral("77")},
                {QStringLiteral("bs"), hexOf("bs-x\\y"), QStringLiteral("77")},
        };
        int second = 0;
        for (const auto &r : rows) {
            // The increasing second gives the rows different times, so a newest-first result is
            // the reverse of the list above.
            const Row record{r.id, r.key, r.hash, timeText(second++), QStringLiteral("bench 1"), {}, {}};
            // The outcome itself is compared, so that a record which was accepted but not stored
            // does not pass; the keys that cannot be decoded must be stored as well.
            QVERIFY2(registry.upsert(record, &error).outcome == SharedRegistry::UpsertOutcome::stored, qPrintable(error));
        }
        // Single characters, both cases of a letter, wildcards, a quote, a backslash and the
        // Unicode replacement character, beside ordinary parts of a MAC. The short ones matter
        // because an index of text pieces may have no entry for them.
        const QString searches[] = {
                QStringLiteral("q"),  QStringLiteral("Q"),     QStringLiteral("zz"),   QStringLiteral("-"),
                QStringLiteral("é"),  QStringLiteral("É"),     QStringLiteral("ö"),    QStringLiteral("ß:"),
                QStringLiteral("7"),  QStringLiteral("ab"),    QStringLiteral("f0"),   QStringLiteral("%"),
                QStringLiteral("_"),  QStringLiteral("a_b"),   QStringLiteral("0-"),   QStringLiteral("-x"),
                QStringLiteral("z-"), QStringLiteral("f0-x-"), QStringLiteral("AB"),   QStringLiteral("abcd"),
                QStringLiteral("cd"), QStringLiteral(":"),     QStringLiteral("A"),    QStringLiteral("1d:7e:50"),
                QStringLiteral("24:0a:C4:1D:7E:50"),           QStringLiteral("r"),    QStringLiteral("qr"),
                QStringLiteral("q\xef\xbf\xbd"),              QStringLiteral("'"),    QStringLiteral("\\"),
                QStringLiteral("2d41"), QStringLiteral("a-b"), QStringLiteral("rest"), QStringLiteral("y"),
                QStringLiteral("x\\Y"),
        };
        for (const QString &search : searches) {
            // The rows the search found before the server read the key's text: the id and hash
            // by ILIKE, the MAC by a regular expression over the key's hex.
            const std::string text = search.toStdString();
            // The $q$ quoting lets a search hold an apostrophe. Both patterns go into one arg()
            // call on purpose: an ILIKE pattern for "1d:7e:50" begins with "%1", which a second
            // arg() call would take for a place marker. The ORDER BY makes the joined ids
            // comparable with the order of the page.
            const QByteArray before = QStringLiteral("SELECT coalesce(string_agg(id, ',' ORDER BY recorded DESC, id DESC), '') "
                                                     "FROM devices WHERE id ILIKE $q$%1$q$ ESCAPE '\\' OR mac ~* '%2' "
                                                     "OR hash ILIKE $q$%1$q$ ESCAPE '\\'")
                                              .arg(QString::fromStdString(containsPattern(text)),
                                                   QString::fromStdString(keyTextPattern(text)))
                                              .toUtf8();
            const auto page = registry.page(search, 0, 100, true, &error);
            QVERIFY2(page, qPrintable(error));
            QStringList ids;
            for (const Row &r : page->rows)
                ids << r.id;
            QCOMPARE(ids.join(QLatin1Char(',')), scalar(uri, before.constData()));
            QCOMPARE(page->total, ids.size());
        }
        // Results written out by hand, for the case that both queries above agree on a wrong
        // answer. "-x" finds board2, whose MAC text is "aa:bb:cc:dd:ee:f0-x-y", but not bs, where
        // the dash is the one that divides id and MAC. "abcd" finds nothing, as a zero byte stands
        // between AB and CD.
        const struct {
            QString search;
            QStringList ids;
        } found[] = {
                {QStringLiteral("Q"), {QStringLiteral("ends"), QStringLiteral("50%_off"), QStringLiteral("latin"), QStringLiteral("odd")}},
                {QStringLiteral("ö"), {QStringLiteral("utf8")}},
                {QStringLiteral("abcd"), {}},
                {QStringLiteral("-x"), {QStringLiteral("board2")}},
                {QStringLiteral("1d:7e:50"), {QStringLiteral("board1")}},
                {QStringLiteral("A"), {QStringLiteral("nodash"), QStringLiteral("50%_off"), QStringLiteral("latin"), QStringLiteral("nul"),
                                        QStringLiteral("bad-hex"), QStringLiteral("board2"), QStringLiteral("board1")}},
        };
        for (const auto &f : found) {
            const auto page = registry.page(f.search, 0, 100, false, &error);
            QVERIFY2(page, qPrintable(error));
            QStringList ids;
            for (const Row &r : page->rows)
                ids << r.id;
            QCOMPARE(ids, f.ids);
        }
        // Keys that read as no MAC text.
        QCOMPARE(scalar(uri, "SELECT string_agg(id || '=' || registry_mac(mac), ',' ORDER BY id) FROM devices "
                             "WHERE id IN ('no hex', 'nodash', 'empty')"),
                 QStringLiteral("empty=,no hex=,nodash="));
        QVERIFY(registry.find(QStringLiteral("no hex"), &error));
        // Reading every key in parallel workers, as the server may on a large table.
        QCOMPARE(scalar(uri, "SET force_parallel_mode = on; SELECT count(*) FROM devices "
                             "WHERE registry_mac(mac) <> '' AND registry_grams(id, mac, hash) <> '{}'"),
                 QStringLiteral("10"));
    }

    // A registry whose tables were made before the search's own functions: a station's role,
    // which may not make them, searches as before; the owner's next open makes them.
    void searchWithoutTheServersFunctions()
    {
        const QString uri = database(QStringLiteral("oldsearch"));
        QString error;
        {
            PostgresRegistry owner;
            QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
            QVERIFY(owner.upsert(row(QStringLiteral("dev1"), timeText(1)), &error));
            QVERIFY(owner.upsert(row(QStringLiteral("dev2"), timeText(2)), &error));
        }
        // CASCADE also drops the indexes built on the functions. The rows stay, which leaves a
        // database like one made before the functions existed.
        QCOMPARE(scalar(uri, "DROP FUNCTION registry_grams(text, text, text), registry_mac(text) CASCADE"), QString());
        // The role gets the rights to read and record, but owns neither the tables nor the
        // functions. %1 in the grants stands for the role's name.
        const QString station = testregistry::asRole(
                uri, testregistry::stationRole(uri, {QStringLiteral("GRANT SELECT ON registry_schema TO %1"),
                                                     QStringLiteral("GRANT SELECT, INSERT, UPDATE ON devices TO %1"),
                                                     QStringLiteral("GRANT SELECT, INSERT ON passes TO %1")}));
        PostgresRegistry registry;
        QVERIFY2(registry.open(station, QString(), &error), qPrintable(error));
        // Shows that opening as the station did not bring the functions back; without this check
        // the searches below might run on the new functions and prove nothing about the old way.
        QCOMPARE(scalar(uri, "SELECT to_regprocedure('registry_mac(text)') IS NULL AND to_regclass('devices_grams') IS NULL"),
                 QStringLiteral("t"));
        // "CDEV" occurs just in the decoded keys, as in "dev1-macdev1", so it shows that the MAC
        // is still searched without the functions. Both devices match, the newer one first.
        const std::pair<QString, QString> searches[] = {
                {QStringLiteral("MACDEV1"), QStringLiteral("dev1")},
                {QStringLiteral("q"), QString()},
                {QStringLiteral("CDEV"), QStringLiteral("dev2,dev1")},
        };
        for (const auto &[search, ids] : searches) {
            const auto page = registry.page(search, 0, 100, true, &error);
            QVERIFY2(page, qPrintable(error));
            QStringList found;
            for (const Row &r : page->rows)
                found << r.id;
            QCOMPARE(found.join(QLatin1Char(',')), ids);
        }
        PostgresRegistry owner;
        QVERIFY2(owner.open(uri, QString(), &error), qPrintable(error));
        QCOMPARE(scalar(uri, "SELECT count(*) FROM pg_indexes WHERE indexname IN ('devices_mac', 'devices_grams')"),
                 QStringLiteral("2"));
        // The rows were recorded before the functions were dropped, so finding dev1 again shows
        // that the remade index covers rows that were already there.
        const auto page = owner.page(QStringLiteral("MACDEV1"), 0, 100, true, &error);
        QVERIFY2(page && page->rows.size() == 1, qPrintable(error));
    }

    void everyRowStreamedNewestFirst()
    {
        const QString uri = database(QStringLiteral("stream"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        for (int i = 0; i < 50; ++i)
            QVERIFY(registry.upsert(row(QString::number(i), timeText(i)), &error));
        QStringList seen;
        // The callback gets one row at a time and returns true to go on. With ids equal to their
        // seconds, 49 has to come first and 0 last.
        QVERIFY2(registry.forEachRow({}, [&](const Row &r) { seen << r.id; return true; }, &error), qPrintable(error));
        QCOMPARE(seen.size(), 50);
        QCOMPARE(seen.front(), QStringLiteral("49"));
        QCOMPARE(seen.back(), QStringLiteral("0"));
        // Stopped early, and the connection still serves the next call.
        int taken = 0;
        // The callback answers true for the first two rows and false for the third, so taken ends
        // at 3. A stream stopped by its callback returns false, as a failed one does.
        QVERIFY(!registry.forEachRow({}, [&](const Row &) { return ++taken < 3; }, &error));
        QCOMPARE(taken, 3);
        // libpq takes no new command while rows of the last one are still pending, so this find()
        // works only if the stopped stream has cleared its remaining rows.
        QVERIFY2(registry.find(QStringLiteral("3"), &error), qPrintable(error));
    }

    // A record that cannot reach the server waits in the outbox and goes, once, with the
    // next delivery that reaches it.
    void outboxKeepsWhatCannotGo()
    {
        const QString uri = database(QStringLiteral("outbox"));
        QTemporaryDir dir;
        const QString outbox = dir.filePath(QStringLiteral("registry-outbox.json"));
        const QString away = QStringLiteral("postgresql:///outbox?host=/nonexistent-socket-folder");
        PostgresRegistry down;
        for (int i = 0; i < 3; ++i) {
            // Each call adds its record to the outbox and then fails to reach the server. The
            // waiting number rises 1, 2, 3, so a failed delivery neither loses nor overwrites the
            // records from before.
            const OutboxDelivery d = deliverToSharedRegistry(
                    down, away, QString(), outbox,
                    SharedRecord{std::to_string(i), "m", "h", timeText(i).toStdString(), "s", "[]", "{}"});
            QCOMPARE(d.waiting, i + 1);
            QVERIFY(d.error.contains(QStringLiteral("cannot be reached")));
        }
        QCOMPARE(sharedOutboxCount(outbox), 3);
        // A later record that reaches the server takes the waiting ones with it.
        PostgresRegistry up;
        // Device 1 is now known twice: the waiting record has hash h and second 1, this one h2 and
        // second 9. The result below must be 1=h2, whichever of the two is sent first.
        const OutboxDelivery d = deliverToSharedRegistry(
                up, uri, QString(), outbox, SharedRecord{"1", "m", "h2", timeText(9).toStdString(), "s", "[]", "{}"});
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.waiting, 0);
        // An outbox with nothing left in it is removed, not kept as an empty list.
        QVERIFY(!QFile::exists(outbox));
        QCOMPARE(scalar(uri, "SELECT string_agg(id || '=' || hash, ',' ORDER BY id) FROM devices"),
                 QStringLiteral("0=h,1=h2,2=h"));
        // An unreadable outbox is moved aside, never overwritten.
        QFile bad(outbox);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // JSON cut off in the middle, as an interrupted write would leave it.
        bad.write("[{\"id\":");
        bad.close();
        PostgresRegistry again;
        const OutboxDelivery moved = deliverToSharedRegistry(again, away, QString(), outbox,
                                                             SharedRecord{"5", "m", "h", "t", "s", "[]", "{}"});
        QVERIFY(!moved.movedAside.isEmpty());
        QVERIFY(QFile::exists(moved.movedAside));
        // The new outbox holds just the record given now; the unreadable text stays in the file
        // that was moved aside, where it can still be looked at.
        QCOMPARE(sharedOutboxCount(outbox), 1);
    }

    // The link works on its own thread and says how many records wait.
    void linkSendsOffTheCallersThread()
    {
        const QString uri = database(QStringLiteral("link"));
        QTemporaryDir dir;
        const QString outbox = dir.filePath(QStringLiteral("registry-outbox.json"));
        {
            SharedRegistryLink away(QStringLiteral("postgresql:///link?host=/nonexistent-socket-folder"), outbox);
            // The spies are connected before the first record is handed over, so no signal of the
            // other thread can be missed.
            QSignalSpy waiting(&away, &SharedRegistryLink::waitingChanged);
            QSignalSpy settled(&away, &SharedRegistryLink::settled);
            QSignalSpy idle(&away, &SharedRegistryLink::idle);
            away.record({"a", "m", "h", "t1", "s", "[]", "{}"});
            // record() returns before the work is done. The link counts as busy until the record
            // is in the outbox, which settled reports.
            QVERIFY(away.busy());
            // Kept in the outbox before the password is known; nothing goes before it is.
            QVERIFY(settled.wait(20000));
            QVERIFY(!away.busy());
            QCOMPARE(sharedOutboxCount(outbox), 1);
            // Runs the event loop for a moment, so that a signal sent too early would arrive and
            // be counted. The zeros after it show that nothing was tried before start().
            QTest::qWait(50);
            QCOMPARE(idle.count(), 0);
            QCOMPARE(waiting.count(), 0);
            // Busy and delivering are different states: the record is on disk, so busy is over,
            // but the delivery is still owed until idle is reported.
            QVERIFY(away.delivering());
            away.start(QString());
            QVERIFY(idle.wait(20000));
            QCOMPARE(waiting.count(), 1);
            QCOMPARE(waiting.first().first().toInt(), 1);
            QVERIFY(!away.delivering());
        }
        // Takes over the outbox the first link left behind. That link was destroyed at the end of
        // its block, so the two never work on the file together.
        SharedRegistryLink link(uri, outbox);
        QSignalSpy waiting(&link, &SharedRegistryLink::waitingChanged);
        QSignalSpy idle(&link, &SharedRegistryLink::idle);
        link.start(QString());
        // Here start() comes before record(), the other way round than above; both orders have to
        // work. The one report of 0 waiting and the ids a and b show that the old record went
        // along with the new one.
        link.record({"b", "m", "h", "t2", "s", "[]", "{}"});
        QVERIFY(idle.wait(20000));
        QCOMPARE(waiting.count(), 1);
        QCOMPARE(waiting.first().first().toInt(), 0);
        QCOMPARE(scalar(uri, "SELECT string_agg(id, ',' ORDER BY id) FROM devices"), QStringLiteral("a,b"));
    }
};

// Runs the tests with a QCoreApplication: the signal spies need its event loop to receive signals
// from the link's thread, but no display is needed.
QTEST_GUILESS_MAIN(TestSharedRegistry)
#include "test_sharedregistry.moc"
