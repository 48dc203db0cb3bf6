// The flashing tool's standard output, in the chunks the process delivers, split into the
// lines the drawer shows (none longer than the splitter's limit) and read for progress.
// Chunks end with a backslash and one more character ("\\" stands for a backslash inside a
// chunk).
#include "flasheroutput.h"
#include "zozfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

void checkLines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos || !isValidUtf8(line)
            || line.size() > FlasherLineSplitter::maxLineBytes)
            std::abort();
        if (const auto percent = flasherProgress(line); percent && (*percent < 0 || *percent > 100))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    FlasherLineSplitter splitter;
    while (input.remaining_bytes() > 0)
        checkLines(splitter.feed(input.ConsumeRandomLengthString()));
    checkLines(splitter.finish());
    return 0;
}
