/*
 * Paints a week of prices as a line over a shaded area, rebuilding both shapes from the stored
 * points at each paint. set_points keeps a list worth drawing, with its newest timestamp, and asks
 * for a repaint; paintEvent then draws the caption and separator and has shape_of sort the points
 * into pixel columns. The constructor fixes the height with the same caption_font that paintEvent
 * draws with, so the caption fits its row.
 */
#include "ui/price_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "base/config.h"
#include "ui/fonts.h"

namespace {

QColor qcolor(const config::Rgb& rgb, int alpha = 255) { return QColor(rgb[0], rgb[1], rgb[2], alpha); }

// One pixel column of the plot: the mean price and the lowest listing of the
// points that fall in it. A week holds a thousand points or so, the plot a
// couple of hundred columns.
struct Column {
    double price_sum = 0;
    int prices = 0;
    // Infinity means no listing yet: a real price is lower, and std::isfinite tells the two apart
    // later.
    double low = std::numeric_limits<double>::infinity();
};

// A price of 0 is no price: an hour without listings.
bool is_price(const std::optional<double>& v) { return v && *v > 0; }

// A column without a price adds no vertex, so the line runs straight across the gap.
struct Shape {
    QPolygonF line;  // the price
    QPolygonF low;  // the lowest listing, closed along the bottom
};

Shape shape_of(const std::vector<PricePoint>& points, std::int64_t newest_ms, const QRectF& plot) {
    const int width = std::max(1, static_cast<int>(plot.width()));
    std::vector<Column> columns(static_cast<std::size_t>(width));
    const double from = static_cast<double>(newest_ms - kPriceHistorySpanMs);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const PricePoint& p : points) {
        const double at = (static_cast<double>(p.timestamp_ms) - from) / static_cast<double>(kPriceHistorySpanMs);
        // The newest point gives at = 1 and so index width, one past the end; the clamp puts it in
        // the last column, and points older than the span in column 0.
        const int i = std::clamp(static_cast<int>(at * width), 0, width - 1);
        Column& c = columns[static_cast<std::size_t>(i)];
        if (is_price(p.price)) {
            c.price_sum += *p.price;
            ++c.prices;
            lo = std::min(lo, *p.price);
            hi = std::max(hi, *p.price);
        }
        if (is_price(p.price_min)) {
            c.low = std::min(c.low, *p.price_min);
            lo = std::min(lo, *p.price_min);
            hi = std::max(hi, *p.price_min);
        }
    }
    // A flat price sits in the middle.
    if (!(hi - lo >= 1.0)) {
        // With 500 throughout, the range becomes 499 to 501 and y puts 500 at half height; without
        // this, y would divide by zero.
        const double mid = (hi + lo) / 2;
        lo = mid - 1;
        hi = mid + 1;
    }
    const double top = plot.top() + 1, span = plot.height() - 2;
    // Pixels grow downwards, so hi lands on top. With 100 to 300 and a span of 38, a price of 250
    // sits 50 / 200 * 38 = 9.5 below it.
    const auto y = [&](double v) { return top + (hi - v) / (hi - lo) * span; };
    Shape s;
    for (int i = 0; i < width; ++i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        const double x = plot.left() + i + 0.5;
        if (c.prices > 0) s.line << QPointF(x, y(c.price_sum / c.prices));
        if (std::isfinite(c.low)) s.low << QPointF(x, y(c.low));
    }
    if (!s.low.isEmpty()) {
        const double bottom = plot.bottom();
        // Read before the corners go in: after the prepend, first() would be the corner itself.
        const double first = s.low.first().x(), last = s.low.last().x();
        s.low.prepend(QPointF(first, bottom));
        s.low << QPointF(last, bottom);
    }
    return s;
}

QFont caption_font() {
    static const QString family = installed_family({"Arial", "Liberation Sans", "DejaVu Sans"});
    QFont font(family);
    font.setPointSize(7);
    return font;
}

}  // namespace

PriceChart::PriceChart(QWidget* parent) : QWidget(parent), above_(QFontMetrics(caption_font()).height() + 2) {
    setObjectName("price_chart");
    setFixedHeight(above_ + kPlotHeight + kBelow);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool PriceChart::set_points(const std::vector<PricePoint>& points, std::int64_t now_ms) {
    const auto priced = std::count_if(points.begin(), points.end(), [](const PricePoint& p) { return is_price(p.price); });
    if (priced < 2) return false;
    points_ = points;
    // The points may come in any order, as the newest is searched for. At least two exist here, so
    // the starting minimum never remains.
    newest_ms_ = std::numeric_limits<std::int64_t>::min();
    for (const PricePoint& p : points_) newest_ms_ = std::max(newest_ms_, p.timestamp_ms);
    caption_ = "7 days";
    if (now_ms - newest_ms_ > 24LL * 3600 * 1000)
        caption_ += " to " + QDateTime::fromMSecsSinceEpoch(newest_ms_).toString("d MMM");
    update();
    return true;
}

// The window's width is its rows'; the chart takes whatever that is.
QSize PriceChart::sizeHint() const { return {2 * kSide + 40, height()}; }
QSize PriceChart::minimumSizeHint() const { return sizeHint(); }

void PriceChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), qcolor(config::BG_COLOR));
    const QFont font = caption_font();
    const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(qcolor(config::MUTED_COLOR));
    const QRect caption(kSide, 0, metrics.horizontalAdvance(caption_), above_ - 2);
    p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, caption_);
    const int line_y = caption.center().y();
    // Ends kSide short of the right edge: at width 200 with caption.right() at 34, it starts at 39
    // and is 156 wide, up to 195.
    p.fillRect(QRect(caption.right() + 5, line_y, width() - kSide - caption.right() - 5, 1),
               qcolor(config::HIGHLIGHT_COLOR));

    const QRectF plot(kSide, above_, width() - 2 * kSide, kPlotHeight);
    const Shape shape = shape_of(points_, newest_ms_, plot);
    // The shading has a point in every pixel column: smooth without the
    // antialiasing that the line needs.
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(config::FLEA_COLOR, 110));
    p.drawPolygon(shape.low);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qcolor(config::TEXT_COLOR), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(shape.line);
}
