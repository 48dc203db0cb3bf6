// The station log: lines of seven or twelve fields, written by this program or by an older
// one, and edited by hand or cut by a crash. Whatever is read writes lines that read back as
// the same passes.
#include "stationlogline.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<PassRecord> passes = readStationLog(text);
    std::string written = stationLogHeader();
    for (const PassRecord &p : passes)
        written += stationLogLine({p.recordedAt, p.port, p.deviceId, p.mac, p.stage, p.result, p.reason, p.station,
                                   p.operatorName, p.adapter, p.recipe, p.durations});
    if (readStationLog(written) != passes)
        std::abort();
    return 0;
}
