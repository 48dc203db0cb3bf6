#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON messages exchanged with the device over the serial line.

// The key request the tool sends to make the device identify itself.
inline constexpr std::u16string_view keyRequestText = u"{\"type\":\"getkey\"}";

// One byte per UTF-16 code unit (its low 8 bits), then one zero byte. The device reads up
// to the first zero, so a code unit whose low byte is zero ends the message there.
std::string frameMessage(std::u16string_view text);

// Received bytes are characters 0 to 255; as UTF-8 text for the JSON parser.
std::string latin1ToUtf8(std::string_view bytes);

// The device id and MAC address carried in the device key.
struct DeviceIdentity {
    std::string deviceid;
    std::string macaddress;
    bool operator==(const DeviceIdentity &) const = default;
};

// The key is hex of UTF-8 text "ID-MAC[-more]". Odd length, non-hex digits, bytes that
// are not UTF-8 or fewer than two fields give no identity.
std::optional<DeviceIdentity> decodeDeviceKey(std::string_view hexKey);

// What a key reply carried, as far as it could be read: "ct" first, then "key", then the
// identity inside the key. A missing or non-text member stops the reading there, so a
// reply with a good "ct" and no "key" still gives the chip type.
struct KeyReply {
    std::optional<std::string> ct;
    std::optional<std::string> key;
    std::optional<DeviceIdentity> identity;
};

// What one received block completed.
struct RxEvent {
    std::optional<KeyReply> keyReply;  // an "getkey" event
    bool configDone = false;           // a "configdone" event
};

// Reassembles device replies from the blocks the serial link delivers. The device does
// not frame its replies: a reply is a JSON object on one line, found in the byte stream
// from a "{" to its matching "}", wherever blocks are cut. Anything around it (boot-ROM
// lines after a reset, noise) is dropped; several replies in one block are all taken.
struct RxAssembler {
    std::string rxBuffer;  // bytes from the start of an unfinished reply
    int rxChunks = 0;      // blocks that went into the unfinished reply
    bool rxAssembling = false;

    // An unfinished reply longer than this is thrown away. Key replies are about a hundred
    // bytes; slow adapters hand them over a few bytes per block.
    static constexpr std::size_t maxReplyBytes = 4096;

    // Takes one block (bytes 0 to 255); returns the replies it completed, in order. Never throws.
    std::vector<RxEvent> receiveChunk(std::string_view block);

    void reset();

private:
    // Where the scan of the unfinished reply stands, so each byte is looked at once.
    std::size_t m_scanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    void restartScan();
    // Drops the first `count` bytes and whatever precedes the next "{"; no "{", no reply.
    void dropUpToNextStart(std::size_t count);
};
