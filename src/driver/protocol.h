#pragma once
#include <optional>
#include <string>
#include <string_view>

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
// not frame its replies, so a reply is taken when the text collected so far is JSON.
struct RxAssembler {
    std::string rxBuffer;  // UTF-8 text of the blocks appended so far
    int rxChunks = 0;
    bool rxAssembling = false;

    // Blocks appended before an unfinished reply is thrown away.
    static constexpr int maxChunks = 13;

    // Takes one block (bytes 0 to 255); never throws.
    RxEvent receiveChunk(std::string_view block);

    void reset();
};
