#pragma once
#include "configitem.h"
#include "hex.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The pin analysis of a whole item list for one chip: every chip pin each item uses, read
// from the positions the byte layout gives it, checked against the other items and against
// the chip's risky pins. Findings are warnings: they never stop an upload.

struct PinFinding {
    int pin;
    std::vector<std::size_t> items; // 1-based places in the list, ascending
    std::string reason;             // "GPIO 5: output of item 1 (Kitchen) and LED of item 2 (Hall)"

    bool operator==(const PinFinding &) const = default;
};

// The findings, by pin, then in rule order: a pin used twice, input only, flash, USB,
// serial console, boot pin. An unsupported chip gets only the pins used twice. Items whose
// "data" cannot be read are left out.
std::vector<PinFinding> analysePins(const ItemList &items, std::string_view chip);

// For each item of the list, the places in `findings` of the findings that involve it. A
// finding's reason names every item it involves, so the items refer to it rather than
// each holding a copy: a pin shared by every item of a long list stays one text.
std::vector<std::vector<std::size_t>> findingsPerItem(const std::vector<PinFinding> &findings,
                                                      std::size_t itemCount);

// The pin editor's options of the chip-pin position `position` of the item at `itemIndex`
// (0-based), whose working copy is `working`, each followed by what the option risks:
// "34 (input only)", "5 (used by item 2)". Options that are no pin ("none", "Serial") and
// positions that hold no chip pin come back as they are.
std::vector<std::string> markedPinOptions(const std::vector<std::string> &options,
                                          const ItemList &items, std::size_t itemIndex,
                                          const ItemBytes &working, std::size_t position,
                                          std::string_view chip);
