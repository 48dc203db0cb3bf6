#include "protocol.h"

#include "hex.h"
#include "zozfile.h"  // isValidUtf8

#include <nlohmann/json.hpp>

using nlohmann::json;

std::string frameMessage(std::u16string_view text)
{
    std::string frame;
    frame.reserve(text.size() + 1);
    for (char16_t unit : text) {
        const auto byte = static_cast<unsigned char>(unit & 0xffu);
        if (byte == 0)
            break;
        frame.push_back(static_cast<char>(byte));
    }
    frame.push_back('\0');
    return frame;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return text;
}

std::optional<DeviceIdentity> decodeDeviceKey(std::string_view hexKey)
{
    const std::optional<ItemBytes> bytes = hexStringToList(hexKey);
    if (!bytes)
        return std::nullopt;
    const std::string text(bytes->begin(), bytes->end());
    if (!isValidUtf8(text))
        return std::nullopt;
    const std::size_t first = text.find('-');
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t second = text.find('-', first + 1);
    return DeviceIdentity{text.substr(0, first), text.substr(first + 1, second == std::string::npos
                                                                            ? std::string::npos
                                                                            : second - first - 1)};
}

namespace {

const std::string *textMember(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string *>() : nullptr;
}

// Reads the members one after another; the first one missing ends the reading.
KeyReply readKeyReply(const json &reply)
{
    KeyReply result;
    const std::string *ct = textMember(reply, "ct");
    if (!ct)
        return result;
    result.ct = *ct;
    const std::string *key = textMember(reply, "key");
    if (!key)
        return result;
    result.key = *key;
    result.identity = decodeDeviceKey(*key);
    return result;
}

RxEvent readReply(const json &reply)
{
    RxEvent event;
    if (!reply.is_object())
        return event;
    const std::string *name = textMember(reply, "event");
    if (!name)
        return event;
    if (*name == "getkey")
        event.keyReply = readKeyReply(reply);
    else if (*name == "configdone")
        event.configDone = true;
    return event;
}

} // namespace

RxEvent RxAssembler::receiveChunk(std::string_view block)
{
    const std::string text = latin1ToUtf8(block);
    json reply = json::parse(text, nullptr, false);
    // A block that is JSON by itself is taken alone, unless it is no object while a reply
    // is being assembled: then it is a piece of that reply, such as a run of key digits.
    const bool takenAlone = !reply.is_discarded() && (reply.is_object() || !rxAssembling);
    if (!takenAlone) {
        // Only a block whose very first byte is "{" starts a reply; anything else
        // outside a reply (boot messages, noise) is dropped.
        if (!rxAssembling && !block.empty() && block.front() == '{')
            rxAssembling = true;
        if (!rxAssembling)
            return {};
        rxBuffer += text;
        ++rxChunks;
        reply = json::parse(rxBuffer, nullptr, false);
        if (reply.is_discarded()) {
            if (rxChunks >= maxChunks)
                reset();
            return {};
        }
    }
    // Every reply that decodes ends the assembly, whatever it was: a reply left in the
    // buffer would make the next one fail to decode until the buffer overflows.
    reset();
    return readReply(reply);
}

void RxAssembler::reset()
{
    rxBuffer.clear();
    rxChunks = 0;
    rxAssembling = false;
}
