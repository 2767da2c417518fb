/*
 * Keeps one colour and paints it as a round light; a new colour shows at the next repaint.
 */
#include "ui/status_dot.h"

#include <QPainter>

#include "ui/style.h"

StatusDot::StatusDot() {
    setFixedSize(12, 12);
    setFocusPolicy(Qt::NoFocus);
    colour_ = QColor(style::idle_grey);
}

void StatusDot::set_colour(const QColor& c) {
    colour_ = c;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled first, because the circle's smoothed edge blends with what lies beneath.
    p.fillRect(rect(), QColor(style::bg_card));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(QRectF(2, 2, 8, 8));
}
