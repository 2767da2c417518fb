#pragma once
// The game's framed name tooltip: its lines, its size, where the game puts it
// beside the pointer, and how it is drawn.

#include <cstdint>
#include <optional>
#include <string_view>

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "game_font.h"
#include "items_file.h"

namespace gamescreen {

enum class Placement {
    Anchored,  // left edge 12-24 px x scale right of the pointer, middle 20 px x scale above it
    Centred,  // middle near where the reader looks: 200 px right of and 20 px above the pointer
};
const char* to_string(Placement placement);
std::optional<Placement> placement_from(std::string_view name);

// The tooltip as drawn: the ground truth of a screen.
struct Tooltip {
    QString item_id;
    QString name;  // the item's full name
    QStringList lines;  // as written, two when a long name wraps
    QRect rect;  // outer edge of the frame, screen pixels
    Placement placement = Placement::Anchored;
    QString font_family = QString::fromLatin1(kFontFamily);
};

// Text wider than this (px at 1080p, times the scale) wraps onto two lines.
inline constexpr int kWrapWidth = 460;

// Lines and outer size of the box for a name. wrap_width 0: never wrap.
QStringList tooltip_lines(const QString& name, double scale, int wrap_width = kWrapWidth,
                          const QString& family = QString::fromLatin1(kFontFamily));
QSize tooltip_size(const QStringList& lines, double scale, const QString& family = QString::fromLatin1(kFontFamily));

// Where the game puts a box of that size for a rest at the pointer, kept on
// the screen. The jitter seed varies the offsets within the placement's range.
QRect place_tooltip(QSize box, QPoint pointer, Placement placement, double scale, QSize screen,
                    std::uint64_t jitter_seed);

// The practice window's jitter for a rest at a point, so that a test driving
// the window can tell where the box will be.
std::uint64_t pointer_jitter_seed(QPoint pointer);

// The tooltip the game shows for a rest on an item: lines, size and place.
Tooltip tooltip_for(const Item& item, QPoint pointer, Placement placement, QSize screen, std::uint64_t jitter_seed,
                    int wrap_width = kWrapWidth, const QString& family = QString::fromLatin1(kFontFamily));

// Frame, dark inside and light text, with the box's outer edge at tooltip.rect.
void draw_tooltip(QPainter& p, const Tooltip& tooltip, double scale);

}  // namespace gamescreen
