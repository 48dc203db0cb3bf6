/*
 * Checks the two steps that turn a flashing tool's raw output into progress: FlasherLineSplitter
 * cuts chunks of bytes into lines, and flasherProgress reads a whole percentage out of one line.
 * The splitter holds unfinished text between calls, so chunks go to one splitter in order, and
 * finish() comes last to release a line that never got its end. The two steps are tested apart,
 * each on texts of its own.
 */
#include "flasheroutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Runs the chunks through one fresh splitter and gathers the lines in the order they come out.
// With finish false, text still held back stays out of the result, which is how a test sees that a
// partial line was kept.
Lines feedAll(const std::vector<std::string> &chunks, bool finish = true)
{
    FlasherLineSplitter splitter;
    Lines lines;
    for (const std::string &chunk : chunks)
        for (std::string &line : splitter.feed(chunk))
            lines.push_back(std::move(line));
    if (finish)
        for (std::string &line : splitter.finish())
            lines.push_back(std::move(line));
    return lines;
}

} // namespace

TEST(FlasherLines, SplitsAtEveryLineEnd)
{
    struct Case {
        std::vector<std::string> chunks;
        Lines lines;
    };
    // A \r\n pair is one line end even when two chunks part it, so "one\r", "\ntwo\r", "\n" gives
    // two lines and no empty one. In "a\r\r\nb" the first \r ends a line by itself, so an empty
    // line follows.
    const Case cases[] = {
        {{"a\nb\rc\r\nd\n"}, {"a", "b", "c", "d"}},
        {{"a\n\nb\n"}, {"a", "", "b"}},
        {{"a\r\r\nb"}, {"a", "", "b"}},
        {{"Writing at 0x1... (1 %)\rWriting at 0x2... (2 %)\r"}, {"Writing at 0x1... (1 %)", "Writing at 0x2... (2 %)"}},
        {{"par", "tial\nne", "xt\n"}, {"partial", "next"}},
        {{"one\r", "\ntwo\r", "\n"}, {"one", "two"}},                        // CRLF across chunks
        {{"one\r", "two\n"}, {"one", "two"}},
        {{"caf\xc3", "\xa9\n"}, {"caf\xc3\xa9"}},                            // UTF-8 across chunks
        {{"ok\nbad \xff\xfe\nfine\n"}, {"ok", "fine"}},                      // not UTF-8: left out
        {{"last without end"}, {"last without end"}},
        {{""}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(feedAll(c.chunks), c.lines) << c.chunks.front();
}

TEST(FlasherLines, KeepsThePartialLineUntilItEnds)
{
    EXPECT_EQ(feedAll({"Hard resetting", " via RTS pin..."}, false), Lines{});
    EXPECT_EQ(feedAll({"Hard resetting", " via RTS pin...\n"}, false), Lines{"Hard resetting via RTS pin..."});
}

// A line that never ends costs no more than its kept start: fed megabytes of it, the
// splitter hands over the line's first maxLineBytes (cut after a whole character) once it
// ends, and the lines after it are whole.
TEST(FlasherLines, AnOverLongLineKeepsItsStartOnly)
{
    constexpr std::size_t max = FlasherLineSplitter::maxLineBytes;
    const std::string megabyte(1 << 20, 'x');
    FlasherLineSplitter splitter;
    // None of these four feeds holds a line end, so each must return nothing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(splitter.feed(i == 0 ? "Writing " + megabyte : megabyte), Lines{});
    // "Writing " takes 8 bytes, so max - 8 of the x's fill the kept start; "tail" lies past the
    // limit and is dropped.
    EXPECT_EQ(splitter.feed("tail\nnext line\n"), (Lines{"Writing " + std::string(max - 8, 'x'), "next line"}));

    struct Case {
        std::string line;
        std::string kept;
    };
    const std::string e = "\xc3\xa9";           // two bytes
    const std::string euro = "\xe2\x82\xac";   // three bytes
    // After max - 2 bytes of 'a', the two-byte é ends exactly at max and stays. The three-byte €
    // would end at max + 1, so it goes whole and the kept text is two bytes short of the limit.
    const Case cases[] = {
        {std::string(max, 'a'), std::string(max, 'a')},                             // exactly the limit
        {std::string(max - 1, 'a') + e + "b", std::string(max - 1, 'a')},            // cut inside é
        {std::string(max - 2, 'a') + e + "b", std::string(max - 2, 'a') + e},        // é just fits
        {std::string(max - 2, 'a') + euro + "b", std::string(max - 2, 'a')},         // cut inside €
        {std::string(max - 1, 'a') + euro, std::string(max - 1, 'a')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(feedAll({c.line + "\n"}), Lines{c.kept}) << c.line.size();
        EXPECT_EQ(feedAll({c.line}), Lines{c.kept}) << "at the end of the output, " << c.line.size();
    }
}

TEST(FlasherProgress, ReadsBothForms)
{
    struct Case {
        const char *line;
        std::optional<int> progress;
    };
    // Fractions are cut, not rounded: 84.8 gives 84, and 99.9 gives 99 so that it does not look
    // complete. A number above 100, such as 250, is refused and not lowered to 100.
    const Case cases[] = {
        {"Writing at 0x00010000... (42 %)", 42},
        {"Writing at 0x00010000... (100 %)", 100},
        {"Writing at 0x00001000... (0 %)", 0},
        {"Writing at 0x00010000 [====>      ] 84.8% 491520/579918 bytes...", 84},
        {"Writing at 0x00010000 [==========] 100.0% 579918/579918 bytes...", 100},
        {"Writing at 0x00010000 [          ] 0.0% 0/579918 bytes...", 0},
        {"Writing at 0x00010000 [=========>] 99.9% 579000/579918 bytes...", 99},
        {"Wrote 579918 bytes (333185 compressed) at 0x00010000 in 8.1 seconds", std::nullopt},
        {"Hard resetting via RTS pin...", std::nullopt},
        {"Writing at 0x00010000...", std::nullopt},
        {"Writing at 0x00010000... (%)", std::nullopt},
        {"Writing at 0x00010000... (250 %)", std::nullopt},
        {"Writing at 0x00010000... (4.2.1 %)", std::nullopt},
        {"%", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flasherProgress(c.line), c.progress) << c.line;
}
