// The outbox file: records still to be sent to the shared registry, read back whatever the
// file holds. What is read is written again as the same records.
#include "sharedrows.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto records = readOutbox(text);
    if (!records)
        return 0;
    if (readOutbox(outboxText(*records)) != records)
        std::abort();
    return 0;
}
