#pragma once
// Texts of the line's shared registry that do not depend on the database: the outbox file of
// records still to be sent, the CSV export with the station, and search patterns.
#include "passrecord.h"
#include "save.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One device as the shared registry records it, or one pass of a board (`pass` set, the
// device's members empty).
struct SharedRecord {
    std::string id, mac, hash, uploaded, station, config, widget;
    std::optional<PassRecord> pass = std::nullopt;
    bool operator==(const SharedRecord &) const = default;
};

// The outbox file in the working directory: records that could not reach the database yet.
inline constexpr std::string_view outboxFileName = "registry-outbox.json";

// The outbox text: a compact JSON array of objects with the members "id", "mac", "hash",
// "uploaded", "station", "config" and "widget", in this order, all texts; a pass is an object
// with the one member "pass" (passJson), which programs that know no passes drop.
std::string outboxText(const std::vector<SharedRecord> &records);

// The records of an outbox text in order; none when it is not a JSON array. An element that
// is not an object, or has neither a text "id" nor a readable "pass", is dropped (it could
// never be sent); other members that are absent or not texts are "".
std::optional<std::vector<SharedRecord>> readOutbox(std::string_view text);

// The history's CSV with one more column: the header "id,mac,hash,uploaded,station", lines
// quoted and neutralised as registryCsv does. The header and each line are made on their own
// so that an export of any size is written as it is read.
std::string sharedCsvHeader();
std::string sharedCsvLine(const RegistryEntry &entry, std::string_view station);

// A pattern for ILIKE … ESCAPE '\' that matches texts holding `search` anywhere: its own
// %, _ and \ stand for themselves.
std::string containsPattern(std::string_view search);

// The stored "mac" is the device key as hex, and the key carries the MAC as text: a case-
// blind regular expression (for ~*) that finds `search` in the MAC part of the key's text,
// byte-aligned, so that a MAC typed as the history shows it ("6d:3f") finds its device. Holds only hex
// digits, groups and alternations, whatever `search` holds.
std::string keyTextPattern(std::string_view search);
