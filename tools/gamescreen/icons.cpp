/*
 * Sorts an item into a kind by words in its name; the kind then steers its size in cells, its icon
 * and its corner count, while the tint is independent of it. The functions share no state but the
 * caller's Rng, and the caller must pass the same kind to each for the results to agree. Each
 * random choice advances that Rng, so adding, removing or reordering a draw changes what later
 * draws from it give.
 */
#include "icons.h"

#include <algorithm>

#include <QPainterPath>
#include <QPolygonF>

#include "paint.h"

namespace gamescreen {

// The first group that matches wins, so the order of the tests matters: "30 round magazine" is a
// Magazine because that test comes before " round". Without an English name the shown name is
// searched, and one with none of these words ends as Other.
Kind kind_of(const Item& item) {
    const QString& name = item.english_name.isEmpty() ? item.name : item.english_name;
    auto has = [&](const char* word) { return name.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("rifle") || has("carbine") || has("shotgun") || has("machine gun") || has("submachine") || has("assault") ||
        has("sniper"))
        return Kind::Gun;
    if (has("magazine")) return Kind::Magazine;
    // The leading space in words such as " key", " rig" and " can" makes them match only after a
    // space, so " can" does not match "scanner". It also means they do not match at the very start
    // of a name.
    if (has(" ammo") || has(" round") || has(" pcs)")) return Kind::Ammo;
    if (has(" key") || has("keycard")) return Kind::Key;
    if (has("helmet") || has("armor") || has("plate") || has(" rig") || has("backpack")) return Kind::Armour;
    if (has("bandage") || has("medkit") || has("splint") || has("injector") || has("tourniquet") || has("pills"))
        return Kind::Medical;
    if (has("water") || has("juice") || has(" can") || has("crackers") || has("stew") || has("beer")) return Kind::Food;
    return Kind::Other;
}

// Width by height in cells. Magazine, Ammo and Key take nothing from rng, the other kinds one draw
// each.
QSize footprint(Kind kind, Rng& rng) {
    switch (kind) {
        case Kind::Gun: return {rng.range(4, 5), 2};
        case Kind::Magazine: return {1, 2};
        case Kind::Armour: return rng.chance(0.7) ? QSize(2, 2) : QSize(3, 3);
        case Kind::Medical: return rng.chance(0.25) ? QSize(2, 1) : QSize(1, 1);
        case Kind::Food: return rng.chance(0.3) ? QSize(1, 2) : QSize(1, 1);
        case Kind::Ammo:
        case Kind::Key: return {1, 1};
        case Kind::Other: {
            // One draw is compared with running totals, so the shares are the gaps between them:
            // 0.65, 0.15, 0.10 and the remaining 0.10. A draw of 0.85 passes the first two tests
            // and gives 1 by 2.
            const double u = rng.unit();
            if (u < 0.65) return {1, 1};
            if (u < 0.80) return {2, 1};
            if (u < 0.90) return {1, 2};
            return {2, 2};
        }
    }
    return {1, 1};
}

QColor tint(Rng& rng) {
    static const QColor tints[] = {{34, 36, 36}, {26, 35, 46}, {40, 30, 45}, {30, 40, 29},
                                   {47, 27, 25}, {48, 45, 25}, {50, 38, 23}, {19, 19, 19}};
    // The range has to follow the table: indexes 0 to 7 for its eight tints.
    return tints[rng.range(0, 7)];
}

// Shapes are placed as fractions of area, so an icon stretches with its footprint; s only sets
// small corner radii and line thicknesses. The painter is not saved: it comes back with no pen,
// the last brush used and antialiasing off, so the caller must set what it needs next.
void draw_icon(QPainter& p, Kind kind, const QRectF& area, Rng& rng, double s) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const double w = area.width(), h = area.height(), x = area.x(), y = area.y();
    // All three greys are drawn before the switch, even for kinds that use only one, so each icon
    // starts with the same three draws.
    const QColor dark = grey(rng.range(16, 34));
    const QColor mid = grey(rng.range(62, 100));
    const QColor light = grey(rng.range(165, 215));
    // The gradient runs from the top of r to its bottom in the painter's coordinates, so r should
    // be the rectangle being filled.
    auto gradient = [&](const QRectF& r, const QColor& a, const QColor& b) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        return QBrush(g);
    };
    switch (kind) {
        case Kind::Gun: {
            // The centre line sits above the middle to leave room for the magazine: the optic's
            // top is at 0.42 - 0.32 = 0.10 of the height and the magazine's end at 0.42 + 0.46 =
            // 0.88.
            const double cy = y + h * 0.42;
            QPainterPath stock;
            stock.moveTo(x, cy - h * 0.10);
            stock.lineTo(x + w * 0.22, cy - h * 0.12);
            stock.lineTo(x + w * 0.24, cy + h * 0.12);
            stock.lineTo(x + w * 0.02, cy + h * 0.30);
            stock.closeSubpath();
            p.setBrush(dark);
            p.drawPath(stock);
            const QRectF receiver(x + w * 0.22, cy - h * 0.14, w * 0.38, h * 0.26);
            p.setBrush(gradient(receiver, shade(dark, 18), dark));
            p.drawRoundedRect(receiver, 2 * s, 2 * s);
            p.setBrush(shade(dark, 8));
            p.drawRect(QRectF(x + w * 0.60, cy - h * 0.08, w * 0.38, h * 0.10));  // handguard and barrel
            p.drawRect(QRectF(x + w * 0.36, cy + h * 0.12, w * 0.08, h * 0.34));  // magazine
            p.drawRect(QRectF(x + w * 0.27, cy + h * 0.12, w * 0.05, h * 0.24));  // grip
            if (rng.chance(0.6)) {  // optic
                p.setBrush(dark);
                p.drawRoundedRect(QRectF(x + w * 0.32, cy - h * 0.32, w * 0.20, h * 0.14), 3 * s, 3 * s);
                p.setBrush(mid);
                // The lens goes on after the optic because it overlaps the optic's right end, at
                // 0.52 of the width.
                p.drawEllipse(QRectF(x + w * 0.50, cy - h * 0.31, w * 0.03, h * 0.12));
            }
            p.setBrush(light);  // a glint along the top of the receiver
            // At least 1 thick, so the line does not fade out at scales below 1.
            p.drawRect(QRectF(x + w * 0.25, cy - h * 0.14, w * 0.30, std::max(1.0, s)));
            break;
        }
        case Kind::Magazine: {
            QPainterPath body;
            body.moveTo(x + w * 0.30, y + h * 0.12);
            body.lineTo(x + w * 0.68, y + h * 0.12);
            body.lineTo(x + w * 0.80, y + h * 0.92);
            body.lineTo(x + w * 0.40, y + h * 0.92);
            body.closeSubpath();
            p.setBrush(dark);
            p.drawPath(body);
            p.setBrush(shade(dark, 22));
            // Four ribs, each 0.02 of the width further right to follow the slanted body. Its left
            // edge moves 0.10 over 0.80 of the height, which is 0.02 for each step of 0.16.
            for (int i = 1; i < 5; ++i)
                p.drawRect(QRectF(x + w * (0.32 + 0.02 * i), y + h * (0.12 + 0.16 * i), w * 0.38, std::max(1.0, s)));
            p.setBrush(QColor(176, 142, 72));
            p.drawRoundedRect(QRectF(x + w * 0.36, y + h * 0.04, w * 0.26, h * 0.08), 2 * s, 2 * s);
            break;
        }
        case Kind::Ammo: {
            // Half of the ammo items show a box with a label, the others three loose cartridges.
            if (rng.chance(0.5)) {
                const QRectF box(x + w * 0.12, y + h * 0.18, w * 0.76, h * 0.64);
                p.setBrush(QColor(rng.range(70, 110), rng.range(62, 90), rng.range(40, 70)));
                p.drawRect(box);
                p.setBrush(light);
                p.drawRect(QRectF(box.x(), box.y() + box.height() * 0.35, box.width(), box.height() * 0.3));
                p.setBrush(dark);
                p.drawRect(QRectF(box.x() + box.width() * 0.15, box.y() + box.height() * 0.45, box.width() * 0.5,
                                  std::max(1.0, 2 * s)));
            } else {
                for (int i = 0; i < 3; ++i) {
                    const double cx = x + w * (0.25 + 0.25 * i);
                    p.setBrush(QColor(178, 142, 70));
                    p.drawRect(QRectF(cx - w * 0.07, y + h * 0.40, w * 0.14, h * 0.46));
                    p.setBrush(grey(rng.range(40, 80)));
                    // The tip reaches down to 0.48 of the height while the case starts at 0.40, so
                    // drawing it second hides the case's flat top.
                    p.drawEllipse(QRectF(cx - w * 0.07, y + h * 0.18, w * 0.14, h * 0.30));
                }
            }
            break;
        }
        case Kind::Key: {
            p.setBrush(light);
            p.drawEllipse(QRectF(x + w * 0.12, y + h * 0.30, w * 0.34, h * 0.40));
            p.drawRect(QRectF(x + w * 0.42, y + h * 0.45, w * 0.46, h * 0.10));
            p.drawRect(QRectF(x + w * 0.70, y + h * 0.55, w * 0.06, h * 0.12));
            // The hole is painted dark over the bow, not cut out, so the item's background does
            // not show through it.
            p.setBrush(dark);
            p.drawEllipse(QRectF(x + w * 0.22, y + h * 0.42, w * 0.12, h * 0.16));
            break;
        }
        case Kind::Armour: {
            const QRectF body(x + w * 0.12, y + h * 0.10, w * 0.76, h * 0.84);
            p.setBrush(gradient(body, shade(dark, 14), dark));
            // These radii follow the area rather than s, so the corners keep their proportion at 2
            // by 2 and 3 by 3 cells.
            p.drawRoundedRect(body, w * 0.18, h * 0.18);
            p.setBrush(mid);
            p.drawRect(QRectF(x + w * 0.26, y + h * 0.10, w * 0.08, h * 0.84));
            p.drawRect(QRectF(x + w * 0.66, y + h * 0.10, w * 0.08, h * 0.84));
            p.setBrush(light);
            // Each buckle is 0.01 of the width wider than its strap on both sides and must be
            // drawn after it.
            p.drawRect(QRectF(x + w * 0.25, y + h * 0.50, w * 0.10, h * 0.05));
            p.drawRect(QRectF(x + w * 0.65, y + h * 0.50, w * 0.10, h * 0.05));
            break;
        }
        case Kind::Medical: {
            const QRectF box(x + w * 0.15, y + h * 0.22, w * 0.70, h * 0.60);
            p.setBrush(gradient(box, light, shade(light, -40)));
            p.drawRoundedRect(box, 3 * s, 3 * s);
            p.setBrush(QColor(172, 38, 36));
            const QPointF c = box.center();
            // Sized by the shorter side so the cross keeps equal arms on a 2 by 1 item. A box of
            // 100 by 60 gives a = 13.2, so two bars 26.4 long and 8.8 thick.
            const double a = std::min(box.width(), box.height()) * 0.22;
            p.drawRect(QRectF(c.x() - a, c.y() - a / 3, 2 * a, 2 * a / 3));
            p.drawRect(QRectF(c.x() - a / 3, c.y() - a, 2 * a / 3, 2 * a));
            break;
        }
        case Kind::Food: {
            const QRectF can(x + w * 0.28, y + h * 0.16, w * 0.44, h * 0.72);
            p.setBrush(gradient(can, grey(rng.range(140, 180)), mid));
            p.drawRect(can);
            p.setBrush(QColor::fromHsv(rng.range(0, 359), 160, rng.range(90, 150)));
            p.drawRect(QRectF(can.x(), can.y() + can.height() * 0.3, can.width(), can.height() * 0.4));
            p.setBrush(light);
            // The lid is centred on the can's top edge, half above and half below, and covers the
            // edge's straight line.
            p.drawEllipse(QRectF(can.x(), can.y() - h * 0.04, can.width(), h * 0.08));
            break;
        }
        case Kind::Other: {
            const QRectF body(x + w * 0.14, y + h * 0.18, w * 0.72, h * 0.66);
            const int shape = rng.range(0, 3);
            const QColor base = rng.chance(0.5) ? dark : mid;
            // The gradient spans the whole body, so the bar of the last shape, from 0.3 to 0.7 of
            // its height, shows only the middle of it.
            p.setBrush(gradient(body, shade(base, 24), base));
            if (shape == 0) {
                p.drawRoundedRect(body, 4 * s, 4 * s);
                p.setBrush(rng.chance(0.5) ? light : QColor(70, 120, 80));
                p.drawRect(QRectF(body.x() + body.width() * 0.2, body.y() + body.height() * 0.2, body.width() * 0.6,
                                  body.height() * 0.3));
            } else if (shape == 1) {
                p.drawEllipse(body);
                p.setBrush(light);
                p.drawEllipse(QRectF(body.x() + body.width() * 0.25, body.y() + body.height() * 0.15,
                                     body.width() * 0.18, body.height() * 0.14));
            } else if (shape == 2) {
                QPolygonF tri;
                tri << QPointF(body.center().x(), body.top()) << body.bottomRight() << body.bottomLeft();
                p.drawPolygon(tri);
            } else {
                p.drawRect(QRectF(body.x(), body.y() + body.height() * 0.3, body.width(), body.height() * 0.4));
                p.setBrush(light);
                p.drawRect(QRectF(body.right() - body.width() * 0.15, body.y() + body.height() * 0.3,
                                  body.width() * 0.15, body.height() * 0.4));
            }
            break;
        }
    }
    // Switched off whatever it was before the call.
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Kinds without a count give a null string and take nothing from rng.
QString count_label(Kind kind, Rng& rng) {
    switch (kind) {
        case Kind::Ammo: {
            static const int counts[] = {20, 30, 40, 50, 60, 100, 120};
            // The upper index has to change with the number of entries in counts.
            return QString::number(counts[rng.range(0, 6)]);
        }
        case Kind::Magazine: {
            // The size is settled first because it limits the rounds left. Half the time it is 30,
            // otherwise a multiple of 10 from 10 to 60, so a draw of 2 and then 13 gives "13/20".
            const int size = rng.chance(0.5) ? 30 : 10 * rng.range(1, 6);
            return QString("%1/%2").arg(rng.range(0, size)).arg(size);
        }
        // Steps of ten that start at 10, so the label never shows 0: a draw of 7 gives "70/100".
        case Kind::Medical: return QString("%1/%2").arg(rng.range(1, 10) * 10).arg(100);
        case Kind::Key: return QString("%1/%2").arg(rng.range(1, 40)).arg(40);
        default: return {};
    }
}

}  // namespace gamescreen
