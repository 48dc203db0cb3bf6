#pragma once
#include "configitem.h"
#include "hex.h"

#include <string>
#include <string_view>
#include <vector>

// The item card: the template table of item kinds and what a card shows for an item, as data
// a view draws without deciding anything itself.

// An option of a "pull" or "setting" field: the value stored and its text.
struct FieldOption {
    int index;
    std::string name;
};

// One editable position of a kind's bytes: label, position, choice ("gpio", "analog", "pull",
// "setting") and, for "pull" and "setting", the options.
struct FieldDescriptor {
    std::string name;
    int v;
    std::string type;
    std::vector<FieldOption> selected;
};

// Which row a kind's card draws. The first five sit inside the general layout (id label and
// "name:" text) as its summary; the others replace it.
enum class CardRow {
    Standard, // the four groups of the general layout
    Latching, // data6
    Analog,   // data11
    Ds18b20,  // data17
    Inverter, // data21
    IrHub,    // irhb
    StopInput, // stopbut
    Fan,      // data13
    SerialSettings, // data19
    AlarmHub, // data20
    Power,    // data23
};

// One kind's template. The first five fields are the kind's own texts; the last two say how
// its card is drawn.
struct CardTemplate {
    std::string name;
    std::string v;
    std::string type;
    std::string c;
    std::vector<FieldDescriptor> data;
    CardRow row = CardRow::Standard;
    bool presentationControls = true; // the name button and the icon
};

// The 22 templates, in table order.
const std::vector<CardTemplate> &configdata();

// The position of the first template whose "c" is `kindCodeText`, or -1.
int findIndexWithKeyValue(std::string_view kindCodeText);

// One element of a card row: a column of texts one below the other, or a gap (an empty box
// one fiftieth of the window wide).
struct CardPart {
    bool gap = false;
    std::vector<std::string> lines; // each a label immediately followed by its value
    bool scrolls = false;           // the column scrolls when the card is too low for it

    bool operator==(const CardPart &) const = default;
};
using CardParts = std::vector<CardPart>;

// Everything a card shows, drawn left to right: id label, presentation controls (name
// button, icon), "name:" text, summary parts.
struct CardModel {
    bool empty = true;                  // no template: nothing is drawn, not even the box
    bool invalidData = false;           // "data" could not be read
    bool showsIdLabel = false;
    std::string idLabel;                // "id:" followed by "idc"
    bool presentationControls = false;
    std::string buttonName;             // the item's "name"
    int iconIndex = -1;                 // into iconsSWITCH; -1 draws a placeholder
    bool showsKindName = false;
    std::string kindName;               // "name:" followed by the template's name
    CardParts summary;
};

// The template name a card shows for an item whose "data" cannot be read.
inline constexpr std::string_view invalidDataName = "invalid data";

CardModel cardModel(const ConfigItem &item);

// The general layout of the template at `templateIndex`: id label, presentation controls
// unless the kind has none, "name:" text and summary. An empty card for a bad index.
CardModel oldwidget(const ConfigItem &item, const ItemBytes &bytes, int templateIndex);

// The summaries and kind rows, each for decoded bytes; positions beyond the record read as 0.
CardParts standardSummary(const ItemBytes &bytes, const CardTemplate &kindTemplate);
CardParts irhb(const ItemBytes &bytes);
CardParts stopbut(const ItemBytes &bytes);
CardParts data13(const ItemBytes &bytes);
CardParts data19(const ItemBytes &bytes);
CardParts data20(const ItemBytes &bytes);
CardParts data23(const ItemBytes &bytes);
CardParts data6(const ItemBytes &bytes);
CardParts data11(const ItemBytes &bytes);
CardParts data17(const ItemBytes &bytes);
CardParts data21(const ItemBytes &bytes);
