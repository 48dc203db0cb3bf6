/*
 * Exercises the serial link from both ends: a DeviceSimulator plays the device on a
 * pseudo-terminal, while a ConfigState opens that terminal's path, sends requests and takes in
 * replies. Bench joins the two. Bytes written as the device are waited for by count, so the state
 * can be checked straight afterwards, whereas bytes sent by the program are polled for at the
 * simulator. A few tests use the port provider directly or replace it with a stub. A replaced
 * ioctl records modem-line requests while a shared flag is set, and one test gives up a thread
 * capability for its duration.
 */
#include "configstate.h"
#include "devicesimulator.h"
#include "hex.h"
#include "testserialports.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Modem-line requests made while a test watches, in order: the request and its line bits.
struct ModemCall {
    unsigned long request;
    // A copy of the integer the request pointed at, since the caller's variable may be gone when
    // the test looks.
    int lines;
};
// Shared by the ioctl below and the test that reads the list. It is set only around the call under
// study, so other serial traffic leaves no entries.
bool watchingModemLines = false;
QList<ModemCall> modemCalls;

} // namespace

// Stands in for the C library's ioctl so a test sees the serial adapter's modem-line calls,
// which a pseudo-terminal refuses and so cannot show.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    using Real = int (*)(int, unsigned long, ...);
    // RTLD_NEXT finds the definition that comes after this one in the search order, the C
    // library's. Calling ioctl by name here would recurse without end. The static keeps the
    // result, so the lookup is done once.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    // Only for these three requests is the argument known to point at an int of line bits; other
    // requests pass other types, which must not be read as one. The entry is made before the real
    // call, so a request the terminal refuses is recorded as well.
    if (watchingModemLines && arg && (request == TIOCMBIC || request == TIOCMBIS || request == TIOCMSET))
        modemCalls.append({request, *static_cast<const int *>(arg)});
    return real(fd, request, arg);
}

namespace {

// The text has 17 characters and the zero byte that ends a message makes 18. The length is given
// because a QByteArray built from the pointer alone would stop at that zero and lose it.
const QByteArray keyRequestOnWire("{\"type\":\"getkey\"}\0", 18);

// Puts the parts together without escaping, so neither may contain a quote or a backslash. No zero
// byte is added: the end of a reply is recognised from its text.
QByteArray keyReply(const QByteArray &ct, const QByteArray &key)
{
    return R"({"event":"getkey","ct":")" + ct + R"(","key":")" + key + R"("})";
}

// Two hex digits for each byte: "42" becomes "3432". The key of a reply is the device id, a dash
// and the MAC address in this form.
QByteArray hexOf(const QByteArray &text)
{
    return QByteArray::fromStdString(byteListToHexString(ItemBytes(text.begin(), text.end())));
}

// For tests that must decide every byte the program receives: this device still records requests
// but does not answer them.
SimulatedDevice silentDevice()
{
    SimulatedDevice device;
    device.silent = true;
    return device;
}

// A state connected to a simulated device over a real pseudo-terminal.
struct Bench {
    // The order of the members matters. The state is built from services(), which takes the
    // address of ports, so ports must exist before it. Destruction runs the other way, and the
    // state goes while the ports and the device are still there.
    DeviceSimulator device;
    TestSerialPorts ports;
    ConfigState state;
    int completions = 0;

    explicit Bench(SimulatedDevice simulated = {}) : device(std::move(simulated)), state(services())
    {
        // The connection keeps a pointer to this object, so a Bench has to stay where it was built
        // and must not be copied or moved.
        QObject::connect(state.link(), &DeviceLink::configDoneReceived, [this] { ++completions; });
    }
    PlatformServices services()
    {
        PlatformServices s;
        s.serial = &ports;
        return s;
    }
    // False covers both a simulator that did not start and a port that did not open. The status is
    // read right after connectPort, which sets it before returning.
    bool connect()
    {
        if (!device.start())
            return false;
        state.choosePort(device.portPath());
        state.connectPort();
        return state.portStatus() == "Connected to " + device.portPath();
    }
    // Writes one block as the device and waits until the program has taken it in.
    bool deviceWrites(const QByteArray &block)
    {
        // The target is a running total taken before the write: with 9 bytes already delivered, a
        // block of 20 waits for 29. The test below is for equality, so bytes from elsewhere would
        // overshoot it and the wait would time out. Use this with a silent device.
        const qsizetype expected = ports.deliveredBytes() + block.size();
        if (!device.sendRaw(block))
            return false;
        return QTest::qWaitFor([&] { return ports.deliveredBytes() == expected; }, 10000);
    }
};

// CAP_SYS_ADMIN lets root open a terminal another program holds exclusively; a test
// that needs the plain user's answer takes it out of this thread's effective set.
struct AdminCapability {
    // True only when this code took the capability away, so that restoring never tries to give it
    // to a process that did not have it.
    bool dropped = false;
};

AdminCapability dropAdminCapability()
{
    // Version 3 of the interface splits the sets over two 32-bit words, hence the array of two.
    // The zero is the thread id and means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return {};
    // CAP_SYS_ADMIN is capability 21, so the index is 0 and the mask is bit 21 of that word.
    auto &word = data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective;
    if (!(word & CAP_TO_MASK(CAP_SYS_ADMIN)))
        return {};
    // Only the effective bit is cleared. The capability stays in the permitted set, and that is
    // what allows the thread to raise it again later.
    word &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
    return {::syscall(SYS_capset, &header, data) == 0};
}

void restoreAdminCapability(const AdminCapability &admin)
{
    if (!admin.dropped)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // The sets are read again first, so this bit is the only one that changes, whatever happened
    // to the others meanwhile.
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective |= CAP_TO_MASK(CAP_SYS_ADMIN);
    ::syscall(SYS_capset, &header, data);
}

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void connectSendsThreeKeyRequestsASecondApart()
    {
        Bench bench(silentDevice());
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&bench.device, &DeviceSimulator::messageReceived, [&] { arrivals << clock.elapsed(); });
        QVERIFY(bench.connect());
        QVERIFY(bench.state.portOpen());
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 3, 15000);
        // The comparison is on raw bytes, so it also shows that each request ends in its zero byte
        // and that nothing else was sent between them.
        QCOMPARE(bench.device.receivedBytes(), keyRequestOnWire.repeated(3));
        // A second apart, each timed from the one before: a late request delays the next
        // rather than crowding it. The bounds are wide for a loaded machine, where the
        // simulator may read a request some tens of milliseconds late.
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = arrivals[i] - arrivals[i - 1];
            QVERIFY2(gap >= 900 && gap <= 5000, qPrintable(QString::number(gap)));
        }
    }

    // Each UTF-16 unit goes out as its low byte and the message ends at the first zero: U+0141,
    // U+20AC and U+010D become 41, ac and 0d, then 00. The lengths in the table count that closing
    // zero.
    void messagesGoOutAsLowBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("latin-1") << QStringLiteral(u"{\"n\":\"Caf\u00e9\"}") << QByteArray("{\"n\":\"Caf\xe9\"}\0", 13);
        QTest::newRow("above U+00FF") << QStringLiteral(u"\u0141\u20ac\u010d") << QByteArray("\x41\xac\x0d\0", 4);
        // The low byte of U+4E00 is zero, so it ends the message itself and "cd" is never sent.
        QTest::newRow("cut at a zero low byte") << QStringLiteral(u"ab\u4e00cd") << QByteArray("ab\0", 3);
        // The length 3 keeps the U+0000 inside the string; without it the conversion would stop at
        // "x" and the row would test nothing.
        QTest::newRow("cut at U+0000") << QString::fromUtf16(u"x\0y", 3) << QByteArray("x\0", 2);
    }
    void messagesGoOutAsLowBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        // Waiting for the first key request fixes the order on the wire. The text then has to be
        // seen before the second request, due about a second later, because the next comparison
        // allows nothing after it.
        QTRY_COMPARE(bench.device.receivedBytes(), keyRequestOnWire);
        bench.state.send(text);
        QTRY_COMPARE(bench.device.receivedBytes(), keyRequestOnWire + wire);
        bench.state.closePort();
    }

    void keyReplyInOneBlockSetsTheIdentity()
    {
        SimulatedDevice device;
        device.chip = "ESP32S3";
        device.id = "7788";
        device.mac = "A4:CF:12:00:00:01";
        Bench bench(device);
        QSignalSpy taken(&bench.state, &ConfigState::keyReplyTaken);
        QVERIFY(bench.connect());
        QTRY_VERIFY(taken.size() >= 1);
        QVERIFY(bench.state.deviceConnected());
        QCOMPARE(bench.state.ctype(), QString("ESP32S3"));
        QCOMPARE(bench.state.deviceid(), QString("7788"));
        QCOMPARE(bench.state.macaddress(), QString("A4:CF:12:00:00:01"));
        // The key is kept in its hex form, while the id and the MAC address come from decoding it.
        // The colons inside the address do not split it.
        QCOMPARE(bench.state.devicekey(), QString(hexOf("7788-A4:CF:12:00:00:01")));
    }

    void replySplitInThreeBlocksIsAssembled()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        const QByteArray reply = keyReply("ESP32C3", hexOf("42-MAC"));
        // The first 9 bytes are {"event": and cannot be a whole reply. The next block covers bytes
        // 9 to 28 and the last one starts at 29, so no byte is lost or sent twice.
        QVERIFY(bench.deviceWrites(reply.left(9)));
        QVERIFY(bench.state.rxState().rxAssembling);
        QVERIFY(bench.deviceWrites(reply.mid(9, 20)));
        // Nothing may be taken from a partial reply, even when some of its members are already
        // complete.
        QCOMPARE(bench.state.deviceid(), QString());
        QVERIFY(bench.deviceWrites(reply.mid(29)));
        QCOMPARE(bench.state.ctype(), QString("ESP32C3"));
        QCOMPARE(bench.state.deviceid(), QString("42"));
        QCOMPARE(bench.state.macaddress(), QString("MAC"));
        QCOMPARE(bench.state.rxState().rxChunks, 0);
    }

    // Adapters hand replies over in blocks of a few bytes; an ESP8266 prints its boot ROM's
    // lines first; a reply of a long id spans dozens of blocks.
    void connectTakesTheKeyReplyInAnyBlocks_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("bootChatter");
        QTest::addColumn<bool>("twice");
        for (const int chunk : {1, 3, 5, 7})
            QTest::addRow("blocks of %d after boot chatter", chunk) << chunk << true << false;
        // A chunk of 0 leaves the output whole, so both replies can arrive in one piece.
        QTest::newRow("two replies in one block") << 0 << false << true;
        QTest::newRow("two replies in blocks of 5 after boot chatter") << 5 << true << true;
    }
    void connectTakesTheKeyReplyInAnyBlocks()
    {
        QFETCH(int, chunk);
        QFETCH(bool, bootChatter);
        QFETCH(bool, twice);
        SimulatedDevice device;
        device.chip = "ESP8266";
        device.id = "19378401";
        device.chunk = chunk;
        device.bootChatter = bootChatter;
        device.twice = twice;
        // Guards what the test relies on: at 90 bytes or more, even blocks of 7 make at least 13
        // of them. A shorter reply would no longer exercise a long assembly.
        QVERIFY(DeviceSimulator::keyReply(device).size() >= 90);
        Bench bench(device);
        QSignalSpy taken(&bench.state, &ConfigState::keyReplyTaken);
        QVERIFY(bench.connect());
        // At least, not exactly: the program repeats its key request and each one may be answered.
        QTRY_VERIFY_WITH_TIMEOUT(taken.size() >= (twice ? 2 : 1), 20000);
        QCOMPARE(bench.state.ctype(), QString("ESP8266"));
        QCOMPARE(bench.state.deviceid(), QString("19378401"));
        QCOMPARE(bench.state.macaddress(), device.mac);
        QVERIFY(bench.state.deviceConnected());
        bench.state.closePort();
    }

    void chatterAroundRepliesIsDropped_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QStringList>("ids");
        const QByteArray first = keyReply("ESP32", hexOf("1-A"));
        const QByteArray second = keyReply("ESP32", hexOf("2-B"));
        QTest::newRow("space before") << " " + first << QStringList{"1"};
        // The brace in this chatter opens and never closes. If it started an assembly, the program
        // would be left waiting and the next reply would be added to rubbish.
        QTest::newRow("chatter after") << first + "\r\nchksum 0xcc {\r\n" << QStringList{"1"};
        QTest::newRow("two in one block") << first + second << QStringList{"1", "2"};
        QTest::newRow("boot lines between") << first + DeviceSimulator::bootChatterText() + second
                                            << QStringList{"1", "2"};
    }
    void chatterAroundRepliesIsDropped()
    {
        QFETCH(QByteArray, block);
        QFETCH(QStringList, ids);
        Bench bench(silentDevice());
        QStringList seen;
        // The id is noted at each signal because a block with two replies overwrites the first:
        // afterwards the state shows only "2", while the list must show "1" and then "2".
        QObject::connect(&bench.state, &ConfigState::keyReplyTaken, [&] { seen << bench.state.deviceid(); });
        QVERIFY(bench.connect());
        QVERIFY(bench.deviceWrites(block));
        QCOMPARE(seen, ids);
        QVERIFY(!bench.state.rxState().rxAssembling);
        // What follows is taken as usual.
        QVERIFY(bench.deviceWrites(keyReply("ESP32", hexOf("3-C"))));
        QCOMPARE(seen.size(), ids.size() + 1);
    }

    void unfinishedReplyIsDroppedBySize()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QVERIFY(bench.deviceWrites("{\"event\":\"getkey\",\"key\":\""));
        // Eight blocks add 4800 characters to a key that is never closed. The limit is passed on
        // the way, and the digits after that must not begin a new assembly.
        for (int i = 0; i < 8; ++i)
            QVERIFY(bench.deviceWrites(QByteArray(600, '3')));
        QVERIFY(!bench.state.rxState().rxAssembling);
        QCOMPARE(bench.state.rxState().rxBuffer, std::string());
        const QByteArray reply = keyReply("ESP8266", hexOf("5-6"));
        // Split on purpose, so that it needs the assembly again: any text left from the dropped
        // reply would spoil it.
        QVERIFY(bench.deviceWrites(reply.left(15)));
        QVERIFY(bench.deviceWrites(reply.mid(15)));
        QCOMPARE(bench.state.deviceid(), QString("5"));
    }

    void undecodableKeyKeepsChipAndKeyOnly_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("ctype");
        QTest::addColumn<QString>("devicekey");
        const QByteArray single = hexOf("onlyid");
        // This decodes to text without a dash, so there is one field where an id and an address
        // are needed.
        QTest::newRow("one field") << keyReply("ESP32C3", single) << "ESP32C3" << QString(single);
        QTest::newRow("odd length") << keyReply("ESP32C3", "312d3") << "ESP32C3" << "312d3";
        QTest::newRow("not hex") << keyReply("ESP32C3", "31zz32") << "ESP32C3" << "31zz32";
        QTest::newRow("not UTF-8") << keyReply("ESP32C3", "ff2d41") << "ESP32C3" << "ff2d41";
        // A missing key still lets the chip change, but the device key stays that of the reply
        // before it.
        QTest::newRow("no key") << QByteArray(R"({"event":"getkey","ct":"ESP32C3"})") << "ESP32C3" << QString(hexOf("1-2"));
        // Here the whole reply is ignored: the chip stays ESP32, and the key is not taken either,
        // although it is text.
        QTest::newRow("ct not text") << QByteArray(R"({"event":"getkey","ct":3,"key":"31"})") << "ESP32" << QString(hexOf("1-2"));
    }
    void undecodableKeyKeepsChipAndKeyOnly()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, ctype);
        QFETCH(QString, devicekey);
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        // A good reply comes first, so there is an identity to lose: id "1" and address "2" must
        // outlast each of the bad replies.
        QVERIFY(bench.deviceWrites(keyReply("ESP32", hexOf("1-2"))));
        QCOMPARE(bench.state.deviceid(), QString("1"));
        QVERIFY(bench.deviceWrites(reply));
        QCOMPARE(bench.state.ctype(), ctype);
        QCOMPARE(bench.state.devicekey(), devicekey);
        QCOMPARE(bench.state.deviceid(), QString("1"));
        QCOMPARE(bench.state.macaddress(), QString("2"));
    }

    // A "configdone" assembled from several blocks must not leave its text behind: the key
    // reply that follows in several blocks is taken at once.
    void everyDecodedReplyEndsTheAssembly()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QVERIFY(bench.deviceWrites("{\"event\":"));
        QVERIFY(bench.deviceWrites("\"configdone\"}"));
        QCOMPARE(bench.completions, 1);
        const QByteArray reply = keyReply("ESP32", hexOf("9-8"));
        QVERIFY(bench.deviceWrites(reply.left(20)));
        QVERIFY(bench.deviceWrites(reply.mid(20)));
        QCOMPARE(bench.state.deviceid(), QString("9"));
        // Still 1: had the first text stayed in the buffer, the later blocks could have completed
        // it a second time.
        QCOMPARE(bench.completions, 1);
    }

    void configDoneFromTheSimulatorCallsTheCompletion()
    {
        SimulatedDevice device;
        device.chunk = 7;
        Bench bench(device);
        QVERIFY(bench.connect());
        bench.state.send(R"({"type":"debug","hash":"ab","data":["0b01"]})");
        // The simulator answers in blocks of 7 bytes, possibly while the reply to the key request
        // is still arriving, so both the completion and the identity are polled for.
        QTRY_COMPARE(bench.completions, 1);
        bench.state.send(R"({"type":"debug","hash":"cd","data":[]})");
        QTRY_COMPARE(bench.completions, 2);
        QTRY_VERIFY(bench.state.deviceConnected());
        QCOMPARE(bench.state.deviceid(), SimulatedDevice{}.id);
    }

    void blocksAreAtMost1200Bytes()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QVERIFY(bench.deviceWrites(QByteArray(3000, 'x')));
        for (const QByteArray &block : bench.ports.delivered)
            QVERIFY(block.size() > 0 && block.size() <= 1200);
        // 3000 bytes in blocks of at most 1200 need at least three; the system may deliver them in
        // smaller pieces, so no exact number is expected.
        QVERIFY(bench.ports.delivered.size() >= 3);
    }

    void connectToAMissingPortFails()
    {
        TestSerialPorts ports;
        PlatformServices services;
        services.serial = &ports;
        ConfigState state(services);
        for (const QString &name : {QStringLiteral("/dev/daz-no-such-tty"), QString()}) {
            state.choosePort(name);
            state.connectPort();
            QCOMPARE(state.portStatus(), QString("Failed to open port"));
            QCOMPARE(state.portOpenError(), PortOpenError::notFound);
            // portOpen follows the user's Connect and not the outcome: it stays true after a
            // failed open until closePort clears it. Whether a link exists is what linkOpen tells.
            QVERIFY(state.portOpen());
        }
        state.send("{}");  // nothing open: nothing happens
        state.closePort();
        QVERIFY(!state.portOpen());
    }

    void disconnectKeepsTheStatus()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QTRY_COMPARE(bench.device.received().size(), 1);
        bench.state.closePort();
        QVERIFY(!bench.state.portOpen());
        // Closing leaves the status text alone, so that text must not be used to decide whether
        // the port is open.
        QCOMPARE(bench.state.portStatus(), "Connected to " + bench.device.portPath());
        bench.state.refresh();
        bench.state.closePort();  // twice: nothing happens
        // Gives a request wrongly sent by refresh on the closed port time to arrive before the
        // count is checked.
        QTest::qWait(100);
        QCOMPARE(bench.device.received().size(), 1);
    }

    void anotherPortStaysClosedUntilConnect()
    {
        Bench bench(silentDevice());
        DeviceSimulator second(silentDevice());
        QVERIFY(second.start());
        QVERIFY(bench.connect());
        QTRY_COMPARE(bench.device.received().size(), 1);
        // Choosing only changes the selection and clears portOpen. The old link stays open until
        // the next Connect, so the message sent below still reaches the first device.
        bench.state.choosePort(second.portPath());
        QVERIFY(!bench.state.portOpen());
        QCOMPARE(bench.state.selectedPort(), second.portPath());
        bench.state.send("{\"still\":\"old\"}");
        QTRY_COMPARE(bench.device.received().size(), 2);
        QCOMPARE(bench.device.received().last(), QByteArray("{\"still\":\"old\"}"));

        bench.state.connectPort();
        QCOMPARE(bench.state.portStatus(), "Connected to " + second.portPath());
        QTRY_COMPARE(second.received().size(), 1);
        bench.state.send("{\"now\":\"new\"}");
        QTRY_COMPARE(second.received().size(), 2);
        // The first device has its key request and the one message, nothing more: neither the new
        // message nor the rest of its key requests went there.
        QCOMPARE(bench.device.received().size(), 2);
    }

    void connectTwiceDeliversOnce()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QTRY_COMPARE(bench.device.received().size(), 1);
        bench.state.connectPort();
        QCOMPARE(bench.ports.opened, 2);
        QVERIFY(bench.deviceWrites(R"({"event":"configdone"})"));
        QCOMPARE(bench.completions, 1);
        // One block written, one block delivered. A first link left open would compete for the
        // bytes, and a doubled connection would count the completion twice.
        QCOMPARE(bench.ports.delivered.size(), 1);
        // The key requests of the first Connect are cancelled: 1 + 3 go out, not 6.
        QTRY_COMPARE_WITH_TIMEOUT(bench.device.received().size(), 4, 15000);
        // Longer than the second between two key requests, so a leftover request of the first
        // Connect would show up as a fifth.
        QTest::qWait(1500);
        QCOMPARE(bench.device.received().size(), 4);
    }

    void refreshButtonClearsIdentityAndAsksOnce()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.connect());
        QVERIFY(bench.deviceWrites(keyReply("ESP32", hexOf("3-4"))));
        QCOMPARE(bench.state.deviceid(), QString("3"));
        // All three requests of the Connect have to be out first; otherwise the fourth could be
        // one of them and not the answer to the button.
        QTRY_COMPARE_WITH_TIMEOUT(bench.device.received().size(), 3, 15000);
        QSignalSpy redraws(&bench.state, &ConfigState::linkIdentityChanged);
        bench.state.refreshPressed();
        QCOMPARE(bench.state.deviceid(), QString());
        QCOMPARE(bench.state.macaddress(), QString());
        QVERIFY(!redraws.isEmpty());
        QTRY_COMPARE(bench.device.received().size(), 4);
        QCOMPARE(bench.device.receivedBytes(), keyRequestOnWire.repeated(4));
    }

    // A Connect forgets the device of the last one until a device answers on the new link.
    void connectForgetsThePreviousDevice()
    {
        SimulatedDevice answering;
        answering.chip = "ESP32C3";
        Bench bench(answering);
        DeviceSimulator second(silentDevice());
        QVERIFY(second.start());
        QVERIFY(bench.connect());
        QTRY_VERIFY(bench.state.deviceConnected());
        QCOMPARE(bench.state.deviceid(), answering.id);

        // Attached after the first identity has arrived, so it sees only what the second Connect
        // changes.
        QSignalSpy redraws(&bench.state, &ConfigState::linkIdentityChanged);
        bench.state.choosePort(second.portPath());
        bench.state.connectPort();
        QVERIFY(!redraws.isEmpty());
        QVERIFY(!bench.state.deviceConnected());
        QCOMPARE(bench.state.deviceid(), QString());
        QCOMPARE(bench.state.macaddress(), QString());
        QCOMPARE(bench.state.devicekey(), QString());
        QCOMPARE(bench.state.ctype(), QString("ESP32C3"));  // until a reply changes it
        // The link is open although no device is connected: deviceConnected needs a reply, and the
        // second device gives none.
        QVERIFY(bench.state.linkOpen());

        // A reconnect to the answering device brings its identity back.
        bench.state.choosePort(bench.device.portPath());
        bench.state.connectPort();
        // Checked before the event loop runs again, so the reply cannot have been taken in yet
        // even though this device answers.
        QVERIFY(!bench.state.deviceConnected());
        QTRY_VERIFY(bench.state.deviceConnected());
        QCOMPARE(bench.state.deviceid(), answering.id);
        bench.state.closePort();
        QVERIFY(!bench.state.linkOpen());
    }

    void portListing_data()
    {
        QTest::addColumn<std::optional<QStringList>>("names");
        QTest::addColumn<QStringList>("available");
        // An absent value means that the ports could not be listed, which gives an empty list. A
        // listing that found none gives a single empty entry, so the two cases stay distinct.
        QTest::newRow("unreadable") << std::optional<QStringList>() << QStringList();
        QTest::newRow("no port") << std::optional<QStringList>(QStringList()) << QStringList{QString()};
        QTest::newRow("ports") << std::optional<QStringList>(QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"})
                               << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"};
    }
    void portListing()
    {
        QFETCH(std::optional<QStringList>, names);
        QFETCH(QStringList, available);
        TestSerialPorts ports;
        ports.names = names;
        PlatformServices services;
        services.serial = &ports;
        ConfigState state(services);
        QSignalSpy redraws(&state, &ConfigState::linkPortsChanged);
        state._getPortsAndOpen();
        QCOMPARE(state.availablePorts(), available);
        // One redraw in each case, including the one where the listing failed.
        QCOMPARE(redraws.size(), 1);
    }

    // The drop-down shows the adapter beside each path; the value chosen is the path.
    void portChoicesNameTheAdapter()
    {
        TestSerialPorts ports;
        ports.names = QStringList{"/dev/ttyUSB0", "/dev/ttyS0"};
        // Only the first port gets a description; the second shows that a label without one is the
        // bare path, with no dash left hanging.
        ports.descriptions.insert("/dev/ttyUSB0", "CP2102 USB to UART Bridge (10c4:ea60)");
        PlatformServices services;
        services.serial = &ports;
        ConfigState state(services);
        state._getPortsAndOpen();
        const QVariantList choices = state.portChoices();
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices[0].toMap().value("path").toString(), QString("/dev/ttyUSB0"));
        QCOMPARE(choices[0].toMap().value("label").toString(),
                 QString::fromUtf8("/dev/ttyUSB0 \u2014 CP2102 USB to UART Bridge (10c4:ea60)"));
        QCOMPARE(choices[1].toMap().value("label").toString(), QString("/dev/ttyS0"));
    }

    // A port refused for lack of permission, or held by another program, is explained (a
    // held port never with the permission advice); other failures keep the status only.
    void refusedPortIsExplained_data()
    {
        QTest::addColumn<PortOpenError>("error");
        QTest::addColumn<QString>("notice");
        QTest::newRow("permission")
            << PortOpenError::permission
            << "No permission to open /dev/ttyUSB0: on Debian, add yourself to the dialout group"
               " (sudo adduser $USER dialout) and log in again";
        QTest::newRow("in use")
            << PortOpenError::busy
            << "Cannot open /dev/ttyUSB0: in use by another program; close that program and connect again";
        QTest::newRow("not found") << PortOpenError::notFound << "";
        QTest::newRow("other") << PortOpenError::other << "";
    }
    void refusedPortIsExplained()
    {
        QFETCH(PortOpenError, error);
        QFETCH(QString, notice);
        // Refuses every open and gives the reason through lastOpenError, so each reason can be
        // tried without a real port. The path is only text here and need not exist.
        struct RefusingPorts : SerialPortProvider {
            PortOpenError error = PortOpenError::permission;
            std::optional<QStringList> portNames() const override { return QStringList{"/dev/ttyUSB0"}; }
            std::unique_ptr<SerialLink> open(const QString &) override { return nullptr; }
            PortOpenError lastOpenError() const override { return error; }
        } ports;
        ports.error = error;
        PlatformServices services;
        services.serial = &ports;
        ConfigState state(services);
        QSignalSpy notices(&state, &ConfigState::notice);
        state.choosePort("/dev/ttyUSB0");
        state.connectPort();
        QCOMPARE(state.portStatus(), QString("Failed to open port"));
        QCOMPARE(state.portOpenError(), error);
        // An empty text in the table stands for no notice at all, not for a notice without words.
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().first().toString(), notice);
    }

    // A terminal another program holds exclusively: the system answers EBUSY, which Qt calls
    // a permission error; the real adapter reports it as in use.
    void exclusivelyHeldPortIsInUse()
    {
        Bench bench(silentDevice());
        QVERIFY(bench.device.start());
        const QByteArray path = QFile::encodeName(bench.device.portPath());
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        const int holder = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        // A failed check returns from the function, so the release is left to a guard. Guards run
        // in reverse order: the capability comes back first, then the terminal is released and
        // closed.
        const auto release = qScopeGuard([holder] {
            ::ioctl(holder, TIOCNXCL);
            ::close(holder);
        });
        QCOMPARE(::ioctl(holder, TIOCEXCL), 0);
        // Root may open an exclusive terminal; the program runs as a plain user.
        const AdminCapability admin = dropAdminCapability();
        const auto restore = qScopeGuard([&admin] { restoreAdminCapability(admin); });
        // Proves that the terminal really refuses a second open before the program is tried. If
        // the capability could not be dropped, the probe succeeds and the test stops with its own
        // message instead of blaming the adapter.
        const int probe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (probe >= 0)
            ::close(probe);
        QVERIFY2(probe < 0 && errno == EBUSY, "the terminal could not be made exclusive here");

        QSignalSpy notices(&bench.state, &ConfigState::notice);
        bench.state.choosePort(bench.device.portPath());
        bench.state.connectPort();
        QCOMPARE(bench.state.portOpenError(), PortOpenError::busy);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 "Cannot open " + bench.device.portPath() + ": in use by another program; close that program and connect again");
        QVERIFY(bench.device.receivedBytes().isEmpty());
    }

    void openingReleasesRtsFirst()
    {
        DeviceSimulator device(silentDevice());
        QVERIFY(device.start());
        QtSerialPortProvider ports;
        modemCalls.clear();
        // Watching covers the opening alone; requests made when the link is closed later are not
        // part of the order being checked.
        watchingModemLines = true;
        std::unique_ptr<SerialLink> link = ports.open(device.portPath());
        watchingModemLines = false;
        QVERIFY(link && link->isOpen());
        QVERIFY(!modemCalls.isEmpty());
        QCOMPARE(modemCalls.first().request, static_cast<unsigned long>(TIOCMBIC));
        QVERIFY(modemCalls.first().lines & TIOCM_RTS);
        // DTR may be released together with RTS or in a later request, so it is gathered over all
        // of them, while RTS has to be in the first.
        bool dtrReleased = false;
        for (const ModemCall &call : modemCalls) {
            // TIOCMBIC clears the named lines. Any other recorded request would mean a line was
            // raised or the whole set written while the port was opening.
            QCOMPARE(call.request, static_cast<unsigned long>(TIOCMBIC));
            dtrReleased = dtrReleased || (call.lines & TIOCM_DTR);
        }
        QVERIFY(dtrReleased);
        link->close();
    }

    void deviceGoingAwayClosesTheLink()
    {
        // Held by pointer so that the test can end the device in the middle, with the link still
        // open.
        auto device = std::make_unique<DeviceSimulator>();
        QVERIFY(device->start());
        QtSerialPortProvider ports;
        std::unique_ptr<SerialLink> link = ports.open(device->portPath());
        QVERIFY(link && link->isOpen());
        QSignalSpy closed(link.get(), &SerialLink::closed);
        device.reset();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!link->isOpen());
        // After the loss a write reports failure, and the close that follows is a second one,
        // which has to be accepted.
        QVERIFY(!link->write("x"));
        link->close();
    }

    // Listing the ports reads every tty's details: it runs off the window's thread, asks
    // that come meanwhile share the look, and nothing reaches an asker that went away.
    void portListingComesBackOnTheCallersThread()
    {
        QtSerialPortProvider ports;
        // A listing made directly on this thread, as the reference for what the background look
        // should find.
        const std::optional<QStringList> direct = ports.portNames();
        QObject asker;
        auto leaving = std::make_unique<QObject>();
        int answers = 0;
        int answersToTheLeaving = 0;
        bool onThisThread = true;
        std::optional<QStringList> listed;
        // Compares with the thread of the test object, since the answer touches local variables
        // here without a lock.
        const auto answer = [&](const PortListing &listing) {
            ++answers;
            onThisThread = onThisThread && QThread::currentThread() == thread();
            listed = listing.names;
        };
        ports.listPorts(&asker, answer);
        ports.listPorts(leaving.get(), [&](const PortListing &) { ++answersToTheLeaving; });
        ports.listPorts(&asker, answer);
        // Destroyed while its request is still waiting, and before the event loop has had a chance
        // to deliver anything.
        leaving.reset();
        // Answers never come from inside listPorts: they need the event loop, even when the look
        // has already finished.
        QCOMPARE(answers, 0);
        QTRY_COMPARE(answers, 2);
        QVERIFY(onThisThread);
        QCOMPARE(listed, direct);
        QCOMPARE(answersToTheLeaving, 0);

        // A later ask makes a new look.
        ports.listPorts(&asker, answer);
        // The earlier answers stay at 2, so the third can only come from the new request; a
        // finished look must not leave later requests waiting.
        QTRY_COMPARE(answers, 3);
    }

    // The first ask starts the watch on /dev and asks for a listing; a quiet /dev asks for
    // none after it.
    void quietDeviceFolderAsksForNoListing()
    {
        QtSerialPortProvider ports;
        QVERIFY(ports.portsMayHaveChanged());
        // Asking clears the mark left by the first call. A caller therefore has to act on a true
        // answer, because the next call will not repeat it.
        QVERIFY(!ports.portsMayHaveChanged());
    }
};

// Supplies main with an application object; serial notifications, the request timer and the QTRY
// waits all run on its event loop.
QTEST_MAIN(TestSerialLink)
#include "test_seriallink.moc"
