#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device registry file "data.json": a compact JSON array of {"id","hash","mac","uploaded"},
// one object per device recorded after an upload. "uploaded" came later, so older entries may
// lack it; it always follows the members an entry already has.

inline constexpr std::string_view deviceRegistryFileName = "data.json";

struct RegistryUpdate {
    // The new file text; no value when the old list has an element that is not an object,
    // in which case the file must stay as it is.
    std::optional<std::string> text;
    // The old text was not empty but not a JSON array either: the new text starts a fresh
    // list, so the caller should keep the old file somewhere before replacing it.
    bool oldTextUnreadable = false;
};

// The registry text after recording a device: the first entry with the same "id" gets the
// new "hash" and "uploaded" (its other members stay), otherwise a new entry is appended.
// `oldText` is "" when the file does not exist; an empty `uploaded` writes no time.
// The whole old text is checked, but a registry as this program writes it is not parsed into
// values and written out again: the change is spliced into the old text, which keeps the
// update of a registry of a million devices to one pass over its bytes.
RegistryUpdate updateDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                    std::string_view mac, std::string_view uploaded = {});

// One change to the old registry text: the bytes [begin, end) give way to `text`.
struct RegistryEdit {
    std::size_t begin = 0, end = 0;
    std::string text;
};

// The same update as edits of the old text, in order, when the old text is a registry in the
// form this program writes; no value otherwise, and then rewrittenDeviceRegistry decides.
// Writing the unchanged stretches straight from the old text spares a copy of the whole file.
std::optional<std::vector<RegistryEdit>> registryEdits(std::string_view oldText, std::string_view id,
                                                       std::string_view hash, std::string_view mac,
                                                       std::string_view uploaded = {});

// The same update by parsing the whole list and writing it out again: what
// updateDeviceRegistry does when registryEdits has no value (a registry in another form, an
// unreadable or empty one), for a caller that has already tried the edits. A registry that
// differs from the program's form only by white space between tokens is spliced after
// dropping it, in one pass: the result is the same text.
RegistryUpdate rewrittenDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                       std::string_view mac, std::string_view uploaded = {});

// One entry of the registry as the history shows it; members that are absent or not text
// are "".
struct RegistryEntry {
    std::string id;
    std::string hash;
    std::string mac; // the device key as hex, as "mac" holds it
    std::string uploaded;
};

// The MAC address the entry's device key carries, read as the drawer reads a connected
// device's key; "" when the key carries none.
std::string registryEntryMac(const RegistryEntry &entry);

// The entries of a registry text in file order; no value when it is not a JSON array.
// Elements that are not objects are skipped.
std::optional<std::vector<RegistryEntry>> readDeviceRegistry(std::string_view text);

// The history's order: the latest "uploaded" first; entries without a time last. Among equal
// times the entry written later comes first, since the registry appends new devices.
void sortRegistryNewestFirst(std::vector<RegistryEntry> &entries);

// The entries as CSV text (RFC 4180): the header "id,mac,hash,uploaded", then one line per
// entry, lines ended by CR LF; a field holding a comma, a quote or a line break is quoted, its
// quotes doubled. A field that starts with =, +, -, @, a tab or a CR gets a leading ' so that
// a spreadsheet shows it as text instead of running it as a formula.
std::string registryCsv(const std::vector<RegistryEntry> &entries);
// One field of it, appended to `out`.
void appendCsvField(std::string &out, std::string_view rawField);
// A field of such a line, its quotes undone, as it was before the ' that kept a spreadsheet from
// running it.
std::string_view csvFieldAsWritten(std::string_view field);
// An entry's fields of such a line (id, mac, hash, uploaded), without the line's end.
void appendRegistryCsvFields(std::string &out, const RegistryEntry &entry);
