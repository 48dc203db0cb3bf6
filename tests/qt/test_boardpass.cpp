#include "boardpass.h"
#include "boardstation.h"
#include "childprocesses.h"
#include "filesizelimit.h"
#include "flasheroutput.h"
#include "preferencekeys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Station = BoardStation;

ItemList sampleItems()
{
    return BoardStation::sampleItems();
}

} // namespace

class TestBoardPass : public QObject
{
    Q_OBJECT
private slots:
    // Several flashers in one program: each pass hears its own flasher only, and the main
    // screen's flasher text is left alone.
    void eachPassHearsOnlyItsOwnFlasher()
    {
        Station station;
        QVERIFY(station.flasher(station.standIn()));
        BoardPass *a = station.board("101");
        BoardPass *b = station.board("102");
        QVERIFY(a && b);
        StationWork work = station.work(true);
        work.items = sampleItems();
        QVERIFY(!work.items.empty());
        station.batch->setWork(work);
        QStringList linesA, linesB;
        QList<int> progressA;
        connect(a, &BoardPass::flasherLine, this, [&](const QString &line) { linesA << line; });
        connect(b, &BoardPass::flasherLine, this, [&](const QString &line) { linesB << line; });
        connect(a, &BoardPass::progressChanged, this, [&] { progressA << a->progress(); });
        QSignalSpy allDone(station.batch.get(), &StationBatch::allFinished);
        station.batch->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 1, 30000);
        QCOMPARE(a->stage(), BoardPass::Stage::done);
        QCOMPARE(b->stage(), BoardPass::Stage::done);
        QVERIFY(linesA.contains("Serial port " + a->port()));
        QVERIFY(!linesA.contains("Serial port " + b->port()));
        QVERIFY(linesB.contains("Serial port " + b->port()));
        QCOMPARE(linesA.last(), flasher::resetLine);
        QCOMPARE(progressA, (QList<int>{0, 12, 25, 37, 50, 56, 70, 84, 100}));
        QCOMPARE(Messages::instance().text(), QString());
        QCOMPARE(a->deviceid(), QString("101"));
        QCOMPARE(station.batch->doneCount(), 2);
        QVERIFY(station.batch->boardsPerHour() > 0);
    }

    // The window's saved work is the main screen's: a board's pass, with its own device name
    // and icon, leaves it as it was, also once a save of changed details would have been due.
    void aPassLeavesTheSavedWorkAlone()
    {
        Station station;
        const QString saved = QStringLiteral(R"({"icon":"7","name":"Hall","data":[]})");
        station.preferences.values.insert(preferencekeys::dataseved, saved);
        BoardPass *pass = station.board("103");
        QVERIFY(pass);
        StationWork work = station.work(false);
        work.items = sampleItems();
        work.name = QStringLiteral("Board name");
        work.icon = QStringLiteral("12");
        station.batch->setWork(work);
        QSignalSpy allDone(station.batch.get(), &StationBatch::allFinished);
        station.batch->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 1, 30000);
        QCOMPARE(pass->stage(), BoardPass::Stage::done);
        QTest::qWait(1000);  // longer than the wait before changed details are saved
        QCOMPARE(station.preferences.values.value(preferencekeys::dataseved), saved);
    }

    // Stop never kills a flasher mid-write: the pass ends once the flasher has, stopped (not
    // failed), saying what the board holds.
    void stopWaitsForTheFlasher()
    {
        Station station;
        QVERIFY(station.flasher("#!/bin/sh\n"
                                "echo 'Writing at 0x00010000... (10 %)'\n"
                                "while [ ! -e go ]; do sleep 0.05; done\n"
                                "echo 'Hard resetting via RTS pin...'\n"));
        BoardPass *pass = station.board("201");
        QVERIFY(pass);
        StationWork work = station.work(true);
        work.items = sampleItems();
        station.batch->setWork(work);
        QSignalSpy finished(pass, &BoardPass::finished);
        QVERIFY(station.batch->startOne(pass->port()));
        QTRY_COMPARE_WITH_TIMEOUT(pass->progress(), 10, 10000);
        station.batch->stop();
        QTest::qWait(300);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(pass->stage(), BoardPass::Stage::flashing);
        QVERIFY(!station.batch->setWork(work)); // the work stays while a pass runs
        QFile go(station.dir.filePath("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(pass->stage(), BoardPass::Stage::failed);
        QCOMPARE(pass->ending(), BoardPass::Ending::stopped);
        // The flasher ended well: the board got as far as its restart.
        QCOMPARE(pass->failedStage(), BoardPass::Stage::restarting);
        QCOMPARE(pass->left(), BoardPass::Left::firmware);
        QCOMPARE(pass->result(), QString("flashed, not configured"));
        QVERIFY(station.devices.front()->received().isEmpty()); // nothing was sent
        QCOMPARE(station.batch->stoppedCount(), 1);
        QCOMPARE(station.batch->failedCount(), 0);
        QFile log(station.dir.filePath("station-log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray line = log.readAll().split('\n').value(1);
        QVERIFY2(line.contains("," + pass->port().toUtf8() + ",,,restarting,stopped,\"flashed, not configured\","),
                 line.constData());
    }

    // A flasher that hangs, silent or printing one line that never ends, is ended after the
    // silence bound (short here) with whatever it started, and its pass fails saying why;
    // the endless line is kept to its start.
    void aHungFlasherIsEnded_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("lastLineStart");
        QTest::addColumn<int>("lastLineLength");
        const QByteArray start = "#!/bin/sh\n"
                                 "echo $$ > flasher.pid\n"
                                 "sleep 600 & echo $! > child.pid\n"
                                 "echo 'esptool.py v4.5 (stand-in)'\n";
        QTest::newRow("silent") << start + "wait\n" << "esptool.py v4.5 (stand-in)" << 26;
        QTest::newRow("endless line")
            << start + "while :; do printf 'Writing at 0x00010000 %01000d' 0; sleep 0.01; done\n"
            << "Writing at 0x00010000 0000" << int(FlasherLineSplitter::maxLineBytes);
    }
    void aHungFlasherIsEnded()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, lastLineStart);
        QFETCH(int, lastLineLength);
        Station station;
        station.preferences.values.insert(settingskeys::flasherSilenceSeconds, "1");
        QVERIFY(station.flasher(script));
        BoardPass *pass = station.board("501");
        QVERIFY(pass);
        station.batch->setWork(station.work(true));
        QString lastLine;
        connect(pass, &BoardPass::flasherLine, this, [&](const QString &line) { lastLine = line; });
        QSignalSpy finished(pass, &BoardPass::finished);
        QVERIFY(station.batch->startOne(pass->port()));
        QTRY_VERIFY(childprocesses::idIn(station.dir.filePath("child.pid")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(pass->stage(), BoardPass::Stage::failed);
        QCOMPARE(pass->failedStage(), BoardPass::Stage::flashing);
        QVERIFY2(pass->result().startsWith("The firmware flasher wrote nothing for 1 s and was ended"),
                 qPrintable(pass->result()));
        QVERIFY2(lastLine.startsWith(lastLineStart), qPrintable(lastLine.left(80)));
        QCOMPARE(lastLine.size(), lastLineLength);
        // The flasher had ended when its pass did; what it started goes with it.
        QVERIFY(!childprocesses::runs(childprocesses::idIn(station.dir.filePath("flasher.pid"))));
        QTRY_VERIFY(!childprocesses::runs(childprocesses::idIn(station.dir.filePath("child.pid"))));
        QVERIFY(station.devices.front()->received().isEmpty());
    }

    // A board pulled out after it took its configuration and before it confirmed fails its
    // pass as soon as its port goes, not at the upload's time-out.
    void aBoardUnpluggedMidUploadFailsAtOnce()
    {
        Station station;
        BoardPass *pass = station.board("601");
        QVERIFY(pass);
        StationWork work = station.work(false);
        work.items = sampleItems();
        work.timeoutSeconds = 60;
        station.batch->setWork(work);
        std::unique_ptr<DeviceSimulator> &board = station.devices.back();
        connect(board.get(), &DeviceSimulator::messageReceived, this, [&](const QByteArray &message) {
            if (!message.startsWith(R"({"type":"debug")"))
                return;
            board->device().silent = true;
            // Pulled once its own signal has returned.
            QTimer::singleShot(0, this, [&board] { board.reset(); });
        });
        QSignalSpy finished(pass, &BoardPass::finished);
        QElapsedTimer clock;
        QVERIFY(station.batch->startOne(pass->port()));
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(!board, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QVERIFY(clock.elapsed() < work.timeoutSeconds * 1000);
        QCOMPARE(pass->stage(), BoardPass::Stage::failed);
        QCOMPARE(pass->failedStage(), BoardPass::Stage::uploading);
        QVERIFY2(pass->result().startsWith("the board's port went away ("), qPrintable(pass->result()));
        QVERIFY(!pass->timedOut());
        QCOMPARE(station.batch->failedCount(), 1);
    }

    // The same id on two ports is flagged; a board done, taken off and put back on its port
    // is not (it is rework: its pass is on record), nor is a board that failed and is tried
    // again, nor a done board run again on purpose (a re-run, counted as one and not as a
    // second board done).
    void duplicateIds()
    {
        Station station;
        BoardPass *a = station.board("301");
        BoardPass *b = station.board("301");
        BoardPass *c = station.board("303");
        QVERIFY(a && b && c);
        StationWork work = station.work(false);
        work.items = sampleItems();
        station.batch->setWork(work);
        QSignalSpy allDone(station.batch.get(), &StationBatch::allFinished);
        station.batch->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 1, 30000);
        QCOMPARE(int(a->duplicate()) + int(b->duplicate()), 1);
        QCOMPARE(a->duplicate() ? a->duplicateOf() : b->duplicateOf(), a->duplicate() ? b->port() : a->port());
        QVERIFY(!c->duplicate());
        QCOMPARE(station.batch->doneCount(), 3);

        // Done boards wait for nothing: starting them again starts nothing.
        station.batch->startAll();
        QVERIFY(!station.batch->startOne(c->port()));
        QVERIFY(!station.batch->running());

        // c run again on purpose: a re-run, no duplicate of itself.
        QVERIFY(station.batch->rerun(c->port()));
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 2, 30000);
        QCOMPARE(c->stage(), BoardPass::Stage::done);
        QVERIFY(!c->duplicate());
        QCOMPARE(station.batch->rerunCount(), 1);
        QCOMPARE(station.batch->doneCount(), 3);

        // c taken off its port and put back by mistake: its third pass, rework.
        const QString port = c->port();
        QVERIFY(station.batch->removePort(port));
        c = station.batch->addPort(port);
        QVERIFY(station.batch->startOne(port));
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 3, 30000);
        QVERIFY(!c->duplicate());
        QVERIFY(c->rework());
        QCOMPARE(c->earlier().count, 2);
        QCOMPARE(station.batch->reworkCount(), 2); // the re-run was rework too

        // A new batch: a new board on the port that failed (silent) and is retried answering
        // is no duplicate.
        station.batch->resetCounters();
        QCOMPARE(station.batch->rerunCount(), 0);
        QVERIFY(station.batch->removePort(port));
        c = station.batch->addPort(port);
        station.devices.back()->device().silent = true;
        QVERIFY(station.batch->startOne(c->port()));
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 4, 30000);
        QCOMPARE(c->stage(), BoardPass::Stage::failed);
        QCOMPARE(c->failedStage(), BoardPass::Stage::identifying);
        station.devices.back()->device().silent = false;
        QVERIFY(station.batch->startOne(c->port()));
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 5, 30000);
        QCOMPARE(c->stage(), BoardPass::Stage::done);
        QVERIFY(!c->duplicate());
        QCOMPARE(station.batch->doneCount(), 1);
        QCOMPARE(station.batch->failedCount(), 1);

        QFile log(station.dir.filePath("station-log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 7);
        QCOMPARE(lines.filter("device id met before in this batch").size(), 1);
        // The re-run's line says so after its rework, and names no duplicate.
        QVERIFY2(lines.at(4).contains(",303,24:0A:C4:1D:7E:50,done,done,\"rework: pass 2, last done "),
                 qPrintable(lines.at(4)));
        QVERIFY2(lines.at(4).contains("; re-run\","), qPrintable(lines.at(4)));
    }

    // The disk fills up while a pass's line is written: the cut line is taken back, the disk's
    // own reason is told, and the next line starts on a line of its own.
    void aFullDiskLeavesWholeLogLines()
    {
        Station station;
        BoardPass *pass = station.board("401");
        QVERIFY(pass);
        StationWork work = station.work(false);
        work.items = sampleItems();
        station.batch->setWork(work);
        QSignalSpy allDone(station.batch.get(), &StationBatch::allFinished);
        QSignalSpy logFailed(station.batch.get(), &StationBatch::logFailed);
        QFile log(station.dir.filePath("station-log.csv"));
        station.batch->startAll();
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 1, 30000);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray before = log.readAll();
        log.close();

        {
            FileSizeLimit full(static_cast<rlim_t>(before.size() + 10));
            QVERIFY(station.batch->rerun(pass->port()));
            QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 2, 30000);
        }
        QCOMPARE(logFailed.size(), 1);
        QCOMPARE(logFailed.first().first().toString(), QString("File too large"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), before);
        log.close();

        QVERIFY(station.batch->rerun(pass->port()));
        QTRY_COMPARE_WITH_TIMEOUT(allDone.size(), 3, 30000);
        QCOMPARE(logFailed.size(), 1);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray after = log.readAll();
        QVERIFY(after.startsWith(before));
        const QList<QByteArray> added = after.mid(before.size()).split('\n');
        QCOMPARE(added.size(), 2); // one line, and "" after its CR LF
        QVERIFY2(added.first().startsWith("20") && added.first().contains(",401,"), added.first().constData());
    }
};

QTEST_GUILESS_MAIN(TestBoardPass)
#include "test_boardpass.moc"
