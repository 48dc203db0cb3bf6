// Who else has a serial port, asked of the system: over real pseudo-terminals held by this
// process and by another one.
#include "devicesimulator.h"
#include "portholders.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>

class TestPortHolders : public QObject
{
    Q_OBJECT
private slots:
    // EBUSY is another program's hold, never a permission problem.
    void systemErrorsMeanWhatTheUserIsTold_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<PortOpenError>("meaning");
        QTest::newRow("EBUSY") << EBUSY << PortOpenError::busy;
        QTest::newRow("EACCES") << EACCES << PortOpenError::permission;
        QTest::newRow("EPERM") << EPERM << PortOpenError::permission;
        QTest::newRow("ENOENT") << ENOENT << PortOpenError::notFound;
        QTest::newRow("ENODEV") << ENODEV << PortOpenError::notFound;
        QTest::newRow("ENXIO") << ENXIO << PortOpenError::notFound;
        QTest::newRow("EIO") << EIO << PortOpenError::other;
    }
    void systemErrorsMeanWhatTheUserIsTold()
    {
        QFETCH(int, systemError);
        QFETCH(PortOpenError, meaning);
        QCOMPARE(portholders::openErrorOf(systemError), meaning);
    }

    // This process's own descriptors (the simulator keeps the terminal open) do not count;
    // another process's do, while it lives.
    void anotherProcessHoldingThePortIsSeen()
    {
        DeviceSimulator device;
        QString error;
        QVERIFY2(device.start(&error), qPrintable(error));
        QVERIFY(!portholders::heldByAnotherProcess(device.portPath()));

        QProcess other;
        other.start("/bin/sh", {"-c", "exec 3<\"$0\" && echo held && exec sleep 60", device.portPath()});
        QVERIFY(other.waitForReadyRead(5000));
        QVERIFY(portholders::heldByAnotherProcess(device.portPath()));
        other.kill();
        QVERIFY(other.waitForFinished(5000));
        QVERIFY(!portholders::heldByAnotherProcess(device.portPath()));
    }

    // Names that are no device are held by nobody.
    void noDeviceIsHeld()
    {
        QVERIFY(!portholders::heldByAnotherProcess("/nonexistent/ttyUSB9"));
        QVERIFY(!portholders::heldByAnotherProcess(""));
        QVERIFY(!portholders::heldByAnotherProcess(QCoreApplication::applicationFilePath()));
    }

    void aMissingPortIsNotFound()
    {
        QCOMPARE(portholders::whyRefused("/nonexistent/ttyUSB9"), PortOpenError::notFound);
    }
};

QTEST_GUILESS_MAIN(TestPortHolders)
#include "test_portholders.moc"
