#pragma once
// Small drawing helpers the stash, its icons and the tooltip share.

#include <algorithm>

#include <QColor>
#include <QPainter>
#include <QRect>

namespace gamescreen {

inline QColor grey(int v) { return QColor(v, v, v); }
inline QColor shade(const QColor& c, int delta) {
    return QColor(std::clamp(c.red() + delta, 0, 255), std::clamp(c.green() + delta, 0, 255),
                  std::clamp(c.blue() + delta, 0, 255));
}

// Fills the outline of r, width w, inside r: pixel-exact at every scale.
inline void frame_rect(QPainter& p, const QRect& r, int w, const QColor& c) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), c);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), c);
}

}  // namespace gamescreen
