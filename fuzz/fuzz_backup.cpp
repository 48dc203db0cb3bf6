// Backup files the user imports, and the saved-work record read at start-up (the same text).
#include "saveddata.h"

#include <cstdlib>
#include <string_view>

namespace {

SavedRecord workFrom(const SavedValues &v)
{
    SavedRecord work;
    work.data = v.data.value_or(ItemList{});
    work.name = v.name.value_or("");
    work.icon = v.icon.value_or("");
    work.companyname = v.companyname.value_or("");
    work.ctype = v.ctype.value_or("");
    work.macaddress = v.macaddress.value_or("");
    work.deviceid = v.deviceid.value_or("");
    work.devicekey = v.devicekey.value_or("");
    work.onlinemode = v.onlinemode.value_or(true);
    work.selectedBaudRate = v.selectedBaudRate.value_or("");
    work.hash = v.hash.value_or("");
    return work;
}

bool sameWork(const SavedRecord &a, const SavedRecord &b)
{
    return a.data == b.data && a.name == b.name && a.icon == b.icon && a.companyname == b.companyname
        && a.ctype == b.ctype && a.macaddress == b.macaddress && a.deviceid == b.deviceid
        && a.devicekey == b.devicekey && a.onlinemode == b.onlinemode
        && a.selectedBaudRate == b.selectedBaudRate && a.hash == b.hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    restoreAtStart(text);
    const BackupCheck check = checkBackup(text);
    if (!check.values)
        return 0;
    // Work taken from a backup is saved and exported again; that record must import back
    // whole and be restored whole at the next start.
    const SavedRecord work = workFrom(*check.values);
    const std::string record = savedDataJson(work);
    const BackupCheck again = checkBackup(record);
    if (!again.values || !sameWork(workFrom(*again.values), work) || !restoreAtStart(record).complete)
        std::abort();
    return 0;
}
