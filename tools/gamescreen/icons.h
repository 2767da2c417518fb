#pragma once
// What an item looks like in its cells, by its kind: its size in cells, its
// tint, its icon and the count at its corner, all varied by the seed.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include "items_file.h"
#include "random.h"

namespace gamescreen {

enum class Kind { Gun, Magazine, Ammo, Key, Armour, Medical, Food, Other };

// By the item's English name.
Kind kind_of(const Item& item);
QSize footprint(Kind kind, Rng& rng);
// Item backgrounds: the game's dark tints.
QColor tint(Rng& rng);
// The icon inside area, at the interface scale s.
void draw_icon(QPainter& p, Kind kind, const QRectF& area, Rng& rng, double s);
// "30/30", "120", or none.
QString count_label(Kind kind, Rng& rng);

}  // namespace gamescreen
