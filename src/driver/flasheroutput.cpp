#include "flasheroutput.h"

#include "zozfile.h"  // isValidUtf8

#include <charconv>
#include <cmath>

std::vector<std::string> FlasherLineSplitter::feed(std::string_view chunk)
{
    std::vector<std::string> lines;
    for (char c : chunk) {
        const bool skip = m_skipLineFeed && c == '\n';
        m_skipLineFeed = false;
        if (skip)
            continue;
        if (c == '\r' || c == '\n') {
            takeLine(lines);
            m_skipLineFeed = c == '\r';
        } else {
            m_partial.push_back(c);
        }
    }
    return lines;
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
    if (begin == end || ec != std::errc() || ptr != line.data() + end || !(value >= 0 && value <= 100))
        return std::nullopt;
    return static_cast<int>(std::floor(value));
}
