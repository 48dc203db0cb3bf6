// The program killed while it writes the saved work or the device registry: whenever it
// dies, the file is one whole version, never a mix. A child process runs the program's own
// writers in a loop (tests/tools/writeloop.cpp) and is killed with SIGKILL at varied moments.
#include "testfiles.h"
#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kills = 20;

// Runs the writer to the end; false when it failed.
bool runOnce(const QString &mode, const QString &target, int version)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(testpaths::binary("daz-test-write-loop"), {mode, target, "--once", QString::number(version)});
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

// Waits for the writer's line after a whole write.
bool writtenOnce(QProcess &writer)
{
    while (!writer.canReadLine())
        if (!writer.waitForReadyRead(60000))
            return false;
    return writer.readLine() == "wrote\n";
}

} // namespace

class TestFaultsKill : public QObject
{
    Q_OBJECT

private slots:
    void killedMidWrite_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("saved work") << "savedwork" << "DAZ Uvezer.conf";
        QTest::newRow("registry") << "registry" << "data.json";
    }
    void killedMidWrite()
    {
        QFETCH(QString, mode);
        QFETCH(QString, fileName);
        const bool savedWork = mode == "savedwork";
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The saved work names its file, the registry lives in its working folder.
        const auto targetIn = [&](const QString &folder) {
            QDir().mkpath(folder);
            return savedWork ? folder + "/" + fileName : folder;
        };

        // Each whole version, as the writer leaves it when it is not disturbed.
        QList<QByteArray> versions;
        for (int version = 0; version < 3; ++version) {
            const QString folder = dir.filePath(QString("version%1").arg(version));
            QVERIFY(runOnce(mode, targetIn(folder), version));
            versions << readAll(folder + "/" + fileName);
            QVERIFY(versions.last().size() > 50000);
        }
        QVERIFY(versions[0] != versions[1] && versions[1] != versions[2]);

        const QString folder = dir.filePath("killed");
        const QString target = targetIn(folder);
        QVERIFY(runOnce(mode, target, 0));
        QList<int> seen(3, 0);
        qint64 turnMs = -1; // one turn of the writer's loop, measured by the first run
        for (int i = 0; i < kills; ++i) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(testpaths::binary("daz-test-write-loop"), {mode, target});
            QVERIFY(writtenOnce(writer));
            if (turnMs < 0) {
                QElapsedTimer turn;
                turn.start();
                QVERIFY(writtenOnce(writer));
                turnMs = std::max<qint64>(1, turn.elapsed());
            }
            // The kills are spread evenly over one turn, so they land at every stage of a
            // write, whatever the speed of the machine.
            QThread::msleep(static_cast<unsigned long>(turnMs * i / kills));
            QVERIFY(::kill(static_cast<pid_t>(writer.processId()), SIGKILL) == 0);
            QVERIFY(writer.waitForFinished(60000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const QByteArray now = readAll(folder + "/" + fileName);
            const qsizetype which = versions.indexOf(now);
            QVERIFY2(which >= 0, qPrintable(QString("kill %1 left %2 bytes that are no whole version").arg(i).arg(now.size())));
            ++seen[which];
        }
        qInfo("one write turn %lld ms; after %d kills the file held version 1: %d, 2: %d times; beside it: %s",
              static_cast<long long>(turnMs), kills, seen[1], seen[2],
              qPrintable(QDir(folder).entryList(QDir::Files).join(", ")));
    }
};

QTEST_MAIN(TestFaultsKill)
#include "test_faults_kill.moc"
