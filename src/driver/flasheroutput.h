#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns the flasher's standard output, as it arrives in chunks, into text lines. Lines end
// at LF, CR or CRLF (progress updates end in CR alone). A line that is not UTF-8 is left
// out: the drawer only shows text. A line longer than maxLineBytes keeps its start (cut
// after a whole character) and the rest is dropped up to its end, so a flasher that never
// ends its line costs no more memory than one line's start.
class FlasherLineSplitter
{
public:
    static constexpr std::size_t maxLineBytes = 1024;

    std::vector<std::string> feed(std::string_view chunk);
    // The last line when the output ended without a line break.
    std::vector<std::string> finish();

private:
    // Adds to the line up to its limit; what does not fit is dropped.
    void keep(std::string_view text);
    void takeLine(std::vector<std::string> &lines);

    std::string m_partial;
    bool m_cut = false;           // m_partial is the start of a longer line
    bool m_skipLineFeed = false;  // the previous chunk ended in CR: a leading LF belongs to it
};

// The percentage of a progress line, 0 to 100, rounded down so that 100 means all written:
// "Writing at 0x00010000... (42 %)" and "Writing at 0x00010000 [==>   ] 84.8% 491520/579918 bytes...".
std::optional<int> flasherProgress(std::string_view line);
