/*
 * Turns outgoing text into zero-ended byte frames, and blocks of received bytes into reply events.
 * receiveChunk gathers bytes in rxBuffer, cuts out one brace-balanced object at a time and parses
 * it; readReply then sorts it by its "event", and a key reply goes on through readKeyReply to
 * decodeDeviceKey. The scan position, depth and string flags outlive a call, so blocks must be
 * passed in the order they arrived. Whenever the front of rxBuffer changes, restartScan has to
 * follow, because those fields describe the old bytes.
 */
#include "protocol.h"

#include "hex.h"
#include "zozfile.h"  // isValidUtf8

#include <nlohmann/json.hpp>

using PlainJson = nlohmann::json;

std::string frameMessage(std::u16string_view text)
{
    std::string frame;
    frame.reserve(text.size() + 1);
    for (char16_t unit : text) {
        // The high byte is lost without notice: U+0141 goes out as 0x41, the letter A.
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
            // Bytes from 0x80 up become two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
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
    // The second field ends at the next dash or at the end of the text: "A1-B2-x" has dashes at 2
    // and 5, so 5 - 2 - 1 = 2 characters give "B2". Empty fields are accepted, so a lone "-" still
    // yields an identity.
    return DeviceIdentity{text.substr(0, first), text.substr(first + 1, second == std::string::npos
                                                                            ? std::string::npos
                                                                            : second - first - 1)};
}

namespace {

// The pointer leads into `object` and lasts only as long as that does; null stands for both an
// absent and a non-text member.
const std::string *textMember(const PlainJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string *>() : nullptr;
}

// Reads the members one after another; the first one missing ends the reading.
KeyReply readKeyReply(const PlainJson &reply)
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
    // The key text is kept even when no identity can be decoded from it.
    result.identity = decodeDeviceKey(*key);
    return result;
}

RxEvent readReply(const PlainJson &reply)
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
    // Any other event name leaves both members unset, and receiveChunk then leaves the event out.
    return event;
}

} // namespace

std::vector<RxEvent> RxAssembler::receiveChunk(std::string_view block)
{
    std::vector<RxEvent> events;
    if (rxAssembling) {
        rxBuffer.append(block);
        ++rxChunks;
    } else {
        // Outside a reply only a "{" can start one; what comes before it is dropped.
        const std::size_t start = block.find('{');
        if (start == std::string_view::npos)
            return events;
        rxBuffer.assign(block.substr(start));
        rxChunks = 1;
        rxAssembling = true;
        restartScan();
    }

    while (rxAssembling) {
        bool closed = false;
        bool lineEnded = false;
        for (; m_scanned < rxBuffer.size(); ++m_scanned) {
            const char c = rxBuffer[m_scanned];
            // Tested before the string state, so a line end inside an open quote also gives up the
            // reply; otherwise a stray quote in noise could swallow the replies after it.
            if (c == '\n' || c == '\r') {
                lineEnded = true;
                break;
            }
            // Braces inside a string must not count: in {"a":"}"} only the last one closes the
            // object. An escaped quote does not end the string.
            if (m_inString) {
                if (m_escaped)
                    m_escaped = false;
                else if (c == '\\')
                    m_escaped = true;
                else if (c == '"')
                    m_inString = false;
            } else if (c == '"') {
                m_inString = true;
            } else if (c == '{') {
                ++m_depth;
            } else if (c == '}' && --m_depth == 0) {
                closed = true;
                // The break skips the loop's own increment; after this step m_scanned is the
                // length of the object, which the parse and the drop below both rely on.
                ++m_scanned;
                break;
            }
        }
        if (closed) {
            // The last argument turns parse exceptions off, so bad text comes back as a discarded
            // value. The conversion keeps bytes above 0x7F from being refused as broken UTF-8.
            const PlainJson reply = PlainJson::parse(latin1ToUtf8(std::string_view(rxBuffer).substr(0, m_scanned)), nullptr, false);
            if (reply.is_discarded()) {
                // Braces in a boot line, not a reply: a reply may still start further on.
                dropUpToNextStart(1);
                // With {x{"event":"configdone"}} the outer braces fail to parse, and the next
                // round starts at the inner "{" and finds the reply.
                continue;
            }
            RxEvent event = readReply(reply);
            if (event.keyReply || event.configDone)
                events.push_back(std::move(event));
            dropUpToNextStart(m_scanned);
        } else if (lineEnded) {
            // The device writes each reply on one line; an unfinished one cut by a line end
            // was a boot line with a "{" in it.
            dropUpToNextStart(m_scanned + 1);
        } else {
            // Checked only once the scan has run out of bytes, so a reply completed by this block
            // is taken whatever its length.
            if (rxBuffer.size() > maxReplyBytes)
                reset();
            break;
        }
    }
    return events;
}

void RxAssembler::dropUpToNextStart(std::size_t count)
{
    const std::size_t start = rxBuffer.find('{', count);
    if (start == std::string::npos) {
        reset();
        return;
    }
    // Puts the next "{" at index 0, where the scan expects a reply to begin.
    rxBuffer.erase(0, start);
    restartScan();
}

void RxAssembler::restartScan()
{
    m_scanned = 0;
    m_depth = 0;
    m_inString = false;
    m_escaped = false;
}

void RxAssembler::reset()
{
    // Clearing rxAssembling is also what ends the loop in receiveChunk when no further "{" is
    // left.
    rxBuffer.clear();
    rxChunks = 0;
    rxAssembling = false;
    restartScan();
}
