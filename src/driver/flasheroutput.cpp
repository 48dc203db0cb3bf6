/*
 * Cuts a stream of output chunks into lines and reads the percentage out of a progress line.
 * feed() gathers text in m_partial through keep() and, at each line end, has takeLine() check it
 * and reset the state for the next line. Text after the last break waits in m_partial for the next
 * chunk, so finish() has to be called once the output ends.
 */
#include "flasheroutput.h"

#include "zozfile.h"  // isValidUtf8

#include <charconv>
#include <cmath>
#include <utility>

namespace {

// The cut may have split the last character: its first bytes go.
void dropCutCharacter(std::string &text)
{
    // Steps back over at most three continuation bytes to the lead byte, which tells the
    // character's full length: for a text ending in E2 82 the lead asks for 3 bytes, only 2 are
    // there, and both go.
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && text.size() - start < 3)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (text.size() - (start - 1) < length)
        text.resize(start - 1);
}

} // namespace

std::vector<std::string> FlasherLineSplitter::feed(std::string_view chunk)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < chunk.size()) {
        // The next byte uses up the flag whatever it is, so CR LF ends one line and CR CR ends
        // two, even when split between chunks.
        if (std::exchange(m_skipLineFeed, false) && chunk[at] == '\n') {
            ++at;
            continue;
        }
        const std::size_t end = chunk.find_first_of("\r\n", at);
        keep(chunk.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            break;
        takeLine(lines);
        m_skipLineFeed = chunk[end] == '\r';
        at = end + 1;
    }
    return lines;
}

void FlasherLineSplitter::keep(std::string_view text)
{
    // m_partial never exceeds maxLineBytes, so this cannot wrap below zero. With 1000 bytes held,
    // 24 of the next 50 are kept.
    const std::size_t room = maxLineBytes - m_partial.size();
    if (text.size() > room) {
        m_cut = true;
        text = text.substr(0, room);
    }
    m_partial.append(text);
}

std::vector<std::string> FlasherLineSplitter::finish()
{
    std::vector<std::string> lines;
    if (!m_partial.empty())
        takeLine(lines);
    m_skipLineFeed = false;
    return lines;
}

void FlasherLineSplitter::takeLine(std::vector<std::string> &lines)
{
    if (m_cut)
        dropCutCharacter(m_partial);
    m_cut = false;
    if (isValidUtf8(m_partial))
        lines.push_back(m_partial);
    m_partial.clear();
}

std::optional<int> flasherProgress(std::string_view line)
{
    if (line.find("Writing at ") == std::string_view::npos)
        return std::nullopt;
    const std::size_t percent = line.rfind('%');
    if (percent == std::string_view::npos)
        return std::nullopt;
    std::size_t end = percent;
    while (end > 0 && line[end - 1] == ' ')
        --end;
    std::size_t begin = end;
    while (begin > 0 && ((line[begin - 1] >= '0' && line[begin - 1] <= '9') || line[begin - 1] == '.'))
        --begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(line.data() + begin, line.data() + end, value);
    // The number must fill the whole run of digits and dots: "1.2.3%" is refused because parsing
    // stops at the second dot.
    if (begin == end || ec != std::errc() || ptr != line.data() + end || !(value >= 0 && value <= 100))
        return std::nullopt;
    return static_cast<int>(std::floor(value));
}
