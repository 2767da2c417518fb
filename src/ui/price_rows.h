#pragma once
// The price window's rows as plain data: which rows an item gets, in which
// order, with their texts, type sizes, colours and insets, from the item's
// PriceInfo and the player's choices. No widgets: the window (overlay.h)
// turns each row into labels and lays them out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/price_info.h"
#include "ui/tooltip.h"

// Which price rows are shown (constants decide, tests vary them; the value
// rows below them are the player's, ValueRows).
struct PriceSections {
    bool flea = config::SHOW_FLEA_PRICES;
    bool avg_24h = config::SHOW_AVG_24H;
    bool traders = config::SHOW_TRADER_PRICES;
};

// The window's type sizes: 10 bold, 9, 8, 7 and 7 bold.
enum class RowFont { title, normal, small, tiny, tiny_bold };

// The colours of base/config.h a text, or a class box's fill, is drawn in.
enum class RowColour {
    text,
    highlight,
    muted,
    warning,
    flea,
    trader,
    trend_up,
    trend_down,
    verdict_good,
    verdict_some,
    verdict_poor
};
const config::Rgb& rgb_of(RowColour colour);

// One label. part is the label's name in the window ("flea_value"), which
// the window's pool reuses it by and the window tests find it by.
struct RowText {
    std::string text;
    std::string_view part;
    RowFont font = RowFont::small;
    RowColour colour = RowColour::text;
    bool operator==(const RowText&) const = default;
};

// Space around a row in pixels: left and right alike, top, bottom.
struct RowInset {
    int side = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const RowInset&) const = default;
};

struct PriceRow {
    enum class Kind {
        title,  // the item's name; outside PvP the economy's mark (note) beside it
        line,  // one label
        pair,  // a label at the left, a value at the right, a smaller note after the value
        separator,
        class_boxes,  // "vs class", then a box per armour class filled in its verdict's colour
    };
    Kind kind = Kind::line;
    RowText text;  // title and line: the text; pair: the label; class_boxes: "vs class"
    RowText value;  // pair only
    std::optional<RowText> note;
    std::vector<RowText> boxes;  // class_boxes: classes 1 to 6, the fill in colour
    RowInset inset;  // title and line: around the label; pair and class_boxes: around the row
    bool operator==(const PriceRow&) const = default;
};

// The rows from the top down. now: seconds since the epoch, against which
// the list's age is told.
std::vector<PriceRow> price_rows(const PriceInfo& info, const ValueRows& shown, const PriceSections& sections,
                                 double now);

// "1,234,567 ₽": cut toward zero, groups of three.
std::string format_price(double value);
