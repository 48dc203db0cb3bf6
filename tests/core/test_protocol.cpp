#include "hex.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string keyHex(const std::string &text)
{
    return byteListToHexString(ItemBytes(text.begin(), text.end()));
}

std::string keyReply(const std::string &ct, const std::string &key)
{
    return R"({"event":"getkey","ct":")" + ct + R"(","key":")" + key + R"("})";
}

// Feeds the blocks in order and returns every reply they completed.
std::vector<RxEvent> feed(RxAssembler &rx, const std::vector<std::string> &blocks)
{
    std::vector<RxEvent> events;
    for (const std::string &block : blocks)
        for (RxEvent &event : rx.receiveChunk(block))
            events.push_back(std::move(event));
    return events;
}

// The one reply the blocks completed; an empty event when there were none or several.
RxEvent only(const std::vector<RxEvent> &events)
{
    return events.size() == 1 ? events.front() : RxEvent{};
}

// Cuts the text into blocks of `size` bytes.
std::vector<std::string> blocksOf(const std::string &text, std::size_t size)
{
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < text.size(); at += size)
        blocks.push_back(text.substr(at, size));
    return blocks;
}

// What an ESP8266's boot ROM prints at 74880 baud after a reset, braces included.
const std::string bootChatter = "\r\n ets Jan  8 2013,rst cause:2, boot mode:(3,6)\r\n\r\n"
                                "load 0x4010f000, len 3460, room 16 \r\ntail 4\r\nchksum 0xcc\r\n"
                                "{\"boot\" state {3,6}\r\nwdt reset {\r\n";

} // namespace

TEST(Framing, KeyRequestIsSeventeenCharactersAndOneZero)
{
    const std::string frame = frameMessage(keyRequestText);
    EXPECT_EQ(frame, std::string("{\"type\":\"getkey\"}\0", 18));
    EXPECT_EQ(frame.size(), 18u);
}

TEST(Framing, OneLowByteEachAndCutAtZero)
{
    struct Case {
        std::u16string text;
        std::string wire;
    };
    const Case cases[] = {
        {u"", std::string("\0", 1)},
        {u"a\u00e9b", std::string("a\xe9" "b\0", 4)},          // Latin-1 goes out as itself
        {u"\u0141\u20ac", std::string("\x41\xac\0", 3)},       // above U+00FF: low byte only
        {u"ab\u4e00cd", std::string("ab\0", 3)},               // low byte zero ends the message
        {std::u16string(u"x\0y", 3), std::string("x\0", 2)},
        {u"\u0100", std::string("\0", 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frameMessage(c.text), c.wire) << c.wire.size();
}

TEST(DeviceKey, DecodesIdAndMac)
{
    struct Case {
        std::string key;
        DeviceIdentity identity;
    };
    const Case cases[] = {
        {keyHex("1937840-24:0A:C4:1D:7E:50"), {"1937840", "24:0A:C4:1D:7E:50"}},
        {"41422D4344", {"AB", "CD"}},                                // either letter case
        {keyHex("id-mac-extra-more"), {"id", "mac"}},                // further fields ignored
        {keyHex("id-"), {"id", ""}},
        {keyHex("-mac"), {"", "mac"}},
        {keyHex("\xc4\x8d-m"), {"\xc4\x8d", "m"}},                   // UTF-8 id
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeDeviceKey(c.key), c.identity) << c.key;
}

TEST(DeviceKey, RefusesBadKeys)
{
    const std::string bad[] = {
        "", "4", "41-42", "zz2d42", keyHex("single"),
        "c3282d41",       // not UTF-8
        "c0ae2d41",       // overlong
        "eda0802d41",     // surrogate
    };
    for (const std::string &key : bad)
        EXPECT_FALSE(decodeDeviceKey(key).has_value()) << key;
}

TEST(Receive, KeyReplyInOneBlock)
{
    RxAssembler rx;
    const RxEvent e = only(rx.receiveChunk(keyReply("ESP32", keyHex("77-AA:BB"))));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->ct, "ESP32");
    EXPECT_EQ(e.keyReply->key, keyHex("77-AA:BB"));
    EXPECT_EQ(e.keyReply->identity, (DeviceIdentity{"77", "AA:BB"}));
    EXPECT_FALSE(e.configDone);
}

TEST(Receive, ReplySplitInThreeBlocks)
{
    RxAssembler rx;
    const std::string reply = keyReply("ESP32C3", keyHex("9-M"));
    EXPECT_TRUE(rx.receiveChunk(reply.substr(0, 10)).empty());
    EXPECT_TRUE(rx.rxAssembling);
    EXPECT_TRUE(rx.receiveChunk(reply.substr(10, 15)).empty());
    EXPECT_EQ(rx.rxChunks, 2);
    const RxEvent e = only(rx.receiveChunk(reply.substr(25)));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->ct, "ESP32C3");
    EXPECT_EQ(e.keyReply->identity, (DeviceIdentity{"9", "M"}));
    EXPECT_EQ(rx.rxBuffer, "");
    EXPECT_EQ(rx.rxChunks, 0);
    EXPECT_FALSE(rx.rxAssembling);
}

// Slow adapters hand a reply over a few bytes at a time, after the boot ROM's lines; a key
// reply of a long device id spans dozens of blocks.
TEST(Receive, KeyReplyInSmallBlocksAfterBootChatter)
{
    const std::string key = keyHex("19378401-24:0A:C4:1D:7E:50");
    const std::string reply = keyReply("ESP8266", key);
    ASSERT_GE(reply.size(), 90u);
    for (const std::size_t size : {1u, 3u, 5u, 7u, 64u, 1200u}) {
        for (const std::string &before : {std::string(), bootChatter, std::string(" "), std::string("{\r\n")}) {
            RxAssembler rx;
            const RxEvent e = only(feed(rx, blocksOf(before + reply, size)));
            ASSERT_TRUE(e.keyReply) << size << " " << before.size();
            EXPECT_EQ(e.keyReply->key, key);
            EXPECT_EQ(e.keyReply->identity, (DeviceIdentity{"19378401", "24:0A:C4:1D:7E:50"}));
            EXPECT_FALSE(rx.rxAssembling);
            EXPECT_EQ(rx.rxBuffer, "");
        }
    }
}

TEST(Receive, SeveralRepliesAndChatterInOneBlock)
{
    const std::string first = keyReply("ESP32", keyHex("1-A"));
    const std::string second = keyReply("ESP32C3", keyHex("2-B"));
    const std::string done = R"({"event":"configdone"})";
    struct Case {
        std::string stream;
        std::vector<std::string> ids;  // key replies in order, "done" for configdone
    };
    const Case cases[] = {
        {first + second, {"1", "2"}},
        {first + "\r\nwifi evt: 2 {\r\n" + second, {"1", "2"}},
        {bootChatter + first + done, {"1", "done"}},
        {first + "\r\nchksum 0xcc\r\n", {"1"}},
        {done + "{garbage}" + first + "{\"half", {"done", "1"}},
        {R"({"x":{"event":"configdone"}})" + first, {"1"}},  // a nested object is no reply
        {"rst cause {3,6\r" + first, {"1"}},                  // a bare CR ends a boot line too
        {keyReply(R"(E\"}{\\)", keyHex("3-C")) + second, {"3", "2"}},  // braces in an escaped text
        {"{noise " + first + " tail}" + second, {"1", "2"}},  // a reply inside balanced noise
    };
    for (const Case &c : cases) {
        for (const std::size_t size : {c.stream.size(), std::size_t(5)}) {
            RxAssembler rx;
            const std::vector<RxEvent> events = feed(rx, blocksOf(c.stream, size));
            std::vector<std::string> ids;
            for (const RxEvent &e : events)
                ids.push_back(e.configDone ? "done" : e.keyReply && e.keyReply->identity ? e.keyReply->identity->deviceid : "?");
            EXPECT_EQ(ids, c.ids) << c.stream << " in blocks of " << size;
        }
    }
}

TEST(Receive, UnfinishedReplyIsBoundedBySize)
{
    RxAssembler rx;
    rx.receiveChunk("{\"event\":\"getkey\",\"key\":\"");
    while (rx.rxAssembling && rx.rxBuffer.size() <= RxAssembler::maxReplyBytes)
        rx.receiveChunk(std::string(7, '3'));
    EXPECT_FALSE(rx.rxAssembling);
    EXPECT_EQ(rx.rxBuffer, "");
    EXPECT_EQ(rx.rxChunks, 0);

    const std::string reply = keyReply("ESP8266", keyHex("5-6"));
    const RxEvent e = only(feed(rx, {reply.substr(0, 7), reply.substr(7)}));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->identity, (DeviceIdentity{"5", "6"}));
}

TEST(Receive, KeyReplyReadAsFarAsItGoes)
{
    struct Case {
        std::string reply;
        std::optional<std::string> ct, key;
        bool identity;
    };
    const Case cases[] = {
        {R"({"event":"getkey","ct":"ESP32"})", "ESP32", std::nullopt, false},
        {R"({"event":"getkey","ct":"ESP32","key":7})", "ESP32", std::nullopt, false},
        {R"({"event":"getkey","ct":5,"key":"312d32"})", std::nullopt, std::nullopt, false},
        {R"({"event":"getkey","key":"312d32"})", std::nullopt, std::nullopt, false},
        {R"({"event":"getkey","ct":"ESP32","key":"31323"})", "ESP32", "31323", false},
        {R"({"event":"getkey","ct":"ESP32","key":"313233"})", "ESP32", "313233", false},
        {R"({"event":"getkey","ct":"X","key":"312d32","extra":[1]})", "X", "312d32", true},
    };
    for (const Case &c : cases) {
        RxAssembler rx;
        const RxEvent e = only(rx.receiveChunk(c.reply));
        ASSERT_TRUE(e.keyReply) << c.reply;
        EXPECT_EQ(e.keyReply->ct, c.ct) << c.reply;
        EXPECT_EQ(e.keyReply->key, c.key) << c.reply;
        EXPECT_EQ(e.keyReply->identity.has_value(), c.identity) << c.reply;
    }
}

TEST(Receive, OtherRepliesChangeNothing)
{
    for (const char *block : {R"({"event":"other","ct":"ESP32","key":"312d32"})",
                                     R"({"event":5})", R"({"ct":"ESP32"})", R"(["getkey"])", "42",
                                     R"("getkey")", "null", R"({"event":"GETKEY"})"}) {
        RxAssembler rx;
        EXPECT_TRUE(rx.receiveChunk(block).empty()) << block;
    }
}

TEST(Receive, ConfigDone)
{
    RxAssembler rx;
    EXPECT_TRUE(only(rx.receiveChunk(R"({"event":"configdone"})")).configDone);
    EXPECT_TRUE(only(feed(rx, {R"({"event":)", R"("configdone","n":1})"})).configDone);
}

// A reply assembled from several blocks that is not a key reply must not stay in the
// buffer: the next reply in several blocks is taken at once.
TEST(Receive, EveryDecodedReplyEndsTheAssembly)
{
    RxAssembler rx;
    EXPECT_TRUE(only(feed(rx, {R"({"event")", R"(:"configdone"})"})).configDone);
    EXPECT_FALSE(rx.rxAssembling);
    EXPECT_EQ(rx.rxBuffer, "");
    const std::string reply = keyReply("ESP32S3", keyHex("a-b"));
    const RxEvent e = only(feed(rx, {reply.substr(0, 12), reply.substr(12)}));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->ct, "ESP32S3");

    // A reply cut off by the device's restart is dropped at the end of its line; the next
    // reply is taken whole.
    rx.receiveChunk(R"({"event":"getkey",)");
    EXPECT_TRUE(only(rx.receiveChunk("\r\n" R"({"event":"configdone"})")).configDone);
    EXPECT_FALSE(rx.rxAssembling);
    EXPECT_EQ(rx.rxChunks, 0);
    EXPECT_TRUE(only(feed(rx, {reply.substr(0, 30), reply.substr(30)})).keyReply);
}

// Blocks cut anywhere: a piece of a reply can be JSON by itself (digits of the key).
TEST(Receive, PieceThatIsJsonByItselfStaysInTheReply)
{
    const std::string reply = keyReply("ESP32", "313933373834302d32");
    const std::size_t digits = reply.find("3139");
    RxAssembler rx;
    EXPECT_TRUE(feed(rx, {reply.substr(0, digits), reply.substr(digits, 6)}).empty());
    EXPECT_EQ(rx.rxChunks, 2);
    const RxEvent e = only(rx.receiveChunk(reply.substr(digits + 6)));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->identity, (DeviceIdentity{"1937840", "2"}));

    // Outside a reply such a block is simply no reply.
    EXPECT_TRUE(rx.receiveChunk("313933").empty());
    EXPECT_FALSE(rx.rxAssembling);
}

TEST(Receive, BytesAreLatin1Characters)
{
    RxAssembler rx;
    const RxEvent e = only(rx.receiveChunk(std::string("{\"event\":\"getkey\",\"ct\":\"\xe9\",\"key\":\"\xff\"}")));
    ASSERT_TRUE(e.keyReply);
    EXPECT_EQ(e.keyReply->ct, "\xc3\xa9");
    EXPECT_EQ(e.keyReply->key, "\xc3\xbf");
    EXPECT_FALSE(e.keyReply->identity);
}

TEST(Receive, HostileBlocksDoNotCrash)
{
    RxAssembler rx;
    for (int i = 0; i < 20; ++i)
        rx.receiveChunk(std::string(1200, '['));
    for (int i = 0; i < 20; ++i)
        rx.receiveChunk(std::string("{\0\xff\x80\"", 5));
    for (int i = 0; i < 20; ++i)
        rx.receiveChunk(std::string(1200, '{'));
    rx.receiveChunk("");
    EXPECT_LE(rx.rxBuffer.size(), RxAssembler::maxReplyBytes);
}
