#pragma once
#include "configitem.h"

#include <optional>
#include <string>
#include <string_view>

// The saved work: the record kept in the preference store under "dataseved" and copied
// as it stands into backup files.

namespace savedkey {
inline const std::string data = "data";
inline const std::string name = "name";
inline const std::string icon = "icon";
inline const std::string companyname = "companyname";
inline const std::string ctype = "ctype";
inline const std::string macaddress = "macaddress";
inline const std::string deviceid = "deviceid";
inline const std::string devicekey = "devicekey";
inline const std::string onlinemode = "onlinemode";
inline const std::string selectedBaudRate = "selectedBaudRate";
inline const std::string hash = "hash";
}

// Every field the record holds, as the screen state has them.
struct SavedRecord {
    ItemList data;
    std::string name;
    std::string icon;
    std::string companyname;
    std::string ctype;
    std::string macaddress;
    std::string deviceid;
    std::string devicekey;
    bool onlinemode = true;
    std::string selectedBaudRate;
    std::string hash;
};

// The compact JSON text of the record, members in the fixed order of the format.
std::string savedDataJson(const SavedRecord &work);

// What a stored record gives back. A member without a value was absent (or, at start-up,
// not reached); each present member has been checked for its type.
struct SavedValues {
    std::optional<std::string> icon;
    std::optional<std::string> name;
    std::optional<std::string> companyname;
    std::optional<ItemList> data;
    std::optional<std::string> ctype;
    std::optional<std::string> macaddress;
    std::optional<std::string> deviceid;
    std::optional<std::string> devicekey;
    std::optional<bool> onlinemode;
    std::optional<std::string> selectedBaudRate;
    std::optional<std::string> hash;
};

// Start-up restore: only icon, name, company name and the item list come back, read in
// that order; the first member that is missing or of the wrong type stops the reading
// and the members read before it are kept. All four read is `complete`; otherwise
// `stoppedAt` says where and why. In the item list, an item that cannot be read is left
// out and counted in `unreadableItems`; the others come back. A list longer than
// maxListItems is not read: the reading stops at "data" and `listRefused` says why.
struct StartupRestore {
    SavedValues values;
    bool complete = false;
    std::size_t unreadableItems = 0;
    std::string listRefused;
    std::string stoppedAt;
};
StartupRestore restoreAtStart(std::string_view storedText);

// Backup import: the whole text is checked before anything is used, so a bad file can
// never replace good work. Either `values` (the present members, null counting as
// absent) or `error`, a short reason for the user. A text the start-up restore would not
// bring back whole (a member it needs missing, an unreadable item) is refused: stored, it
// would lose the work at the next start.
struct BackupCheck {
    std::optional<SavedValues> values;
    std::string error;
};
BackupCheck checkBackup(std::string_view fileText);
