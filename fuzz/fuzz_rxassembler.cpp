// Serial blocks into the reply reassembly. The input is a run of blocks, each ended by a
// backslash and one more character ("\\" stands for a backslash inside a block), so the
// seeds read like the blocks the serial link delivers.
#include "protocol.h"
#include "zozfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    RxAssembler rx;
    while (input.remaining_bytes() > 0) {
        const std::string block = input.ConsumeRandomLengthString();
        const std::vector<RxEvent> events = rx.receiveChunk(block);
        // An unfinished reply never outgrows its bound and always starts at a "{"; only
        // replies come out.
        if (rx.rxBuffer.size() > RxAssembler::maxReplyBytes)
            std::abort();
        if (rx.rxAssembling != !rx.rxBuffer.empty() || (rx.rxAssembling && rx.rxBuffer.front() != '{'))
            std::abort();
        for (const RxEvent &event : events)
            if (!event.keyReply && !event.configDone)
                std::abort();
        if (!isValidUtf8(latin1ToUtf8(block)))
            std::abort();
    }
    return 0;
}
