/*
 * Turns an item's name into a placed, framed box and paints it. tooltip_for goes from the name to
 * its lines, from the lines to the box's size and from the size to its place, all at the scale of
 * the screen's height. draw_tooltip works out font, frame, padding and line height again in the
 * same way as tooltip_size, so the two must change together or the text no longer fits its box.
 */
#include "name_tooltip.h"

#include <cmath>

#include <QColor>
#include <QFontMetricsF>

#include "interface_scale.h"
#include "paint.h"
#include "random.h"

namespace gamescreen {
namespace {

const QColor kFrame(82, 89, 90);
const QColor kTooltipInside(26, 26, 26);
const QColor kTooltipText(228, 228, 226);

// Sizes at 1080p.
constexpr double kTooltipFontPx = 15;  // cap height about 10.7 px
constexpr double kTooltipPadX = 6;
constexpr double kTooltipPadY = 2;

}  // namespace

const char* to_string(Placement placement) { return placement == Placement::Anchored ? "anchored" : "centred"; }

// Both spellings are taken, while to_string writes only "centred". Other text, capitals included,
// gives nullopt.
std::optional<Placement> placement_from(std::string_view name) {
    if (name == "anchored") return Placement::Anchored;
    if (name == "centred" || name == "centered") return Placement::Centred;
    return std::nullopt;
}

QStringList tooltip_lines(const QString& name, double scale, int wrap_width, const QString& family) {
    const QFont font = game_font(kTooltipFontPx * scale, family);
    // On a 1440-row screen the scale is 1.333, so a wrap width of 460 becomes 613 pixels.
    const int limit = px(wrap_width, scale);
    if (wrap_width <= 0 || text_width(font, name) <= limit) return {name};
    // Break at the last space that lets the first line fit.
    for (int i = static_cast<int>(name.size()) - 1; i > 0; --i) {
        // The scan runs from the end and stops before index 0, so the first line is never empty.
        // The space at the break belongs to neither line. Only the first line is measured: the
        // rest goes on the second whatever its width.
        if (name[i] != QLatin1Char(' ')) continue;
        if (text_width(font, name.left(i)) <= limit) return {name.left(i), name.mid(i + 1)};
    }
    // No space leaves a first line short enough, so the name stays on one line wider than the
    // limit.
    return {name};
}

QSize tooltip_size(const QStringList& lines, double scale, const QString& family) {
    const QFont font = game_font(kTooltipFontPx * scale, family);
    const QFontMetricsF fm(font);
    int text = 0;
    for (const auto& line : lines) text = std::max(text, text_width(font, line));
    const int frame = line_px(scale);
    // Rounded up, so that whole-pixel lines do not cut the font's fractional height.
    const int line_height = static_cast<int>(std::ceil(fm.height()));
    // Padding and frame count on both sides: at scale 1 a text 100 pixels wide gives a box of 100
    // + 12 + 2 = 114.
    return {text + 2 * px(kTooltipPadX, scale) + 2 * frame,
            static_cast<int>(lines.size()) * line_height + 2 * px(kTooltipPadY, scale) + 2 * frame};
}

QRect place_tooltip(QSize box, QPoint pointer, Placement placement, double scale, QSize screen,
                    std::uint64_t jitter_seed) {
    Rng rng(jitter_seed);
    QRect rect(QPoint(0, 0), box);
    if (placement == Placement::Anchored) {
        // The horizontal offset is drawn before the vertical one; swapping them would move the box
        // for every seed. With the pointer at (500, 300), scale 1 and draws of 15 and 0, a box 20
        // high gets its left edge at 515 and its top at 270.
        const int left = pointer.x() + static_cast<int>(std::lround(rng.real(12, 24) * scale));
        const double middle = pointer.y() - 20 * scale + rng.real(-3, 3) * scale;
        rect.moveTo(left, static_cast<int>(std::lround(middle - box.height() / 2.0)));
    } else {
        // Fixed pixels, as the reader's own offsets.
        const int cx = pointer.x() + 200 + rng.range(-12, 12);
        const int cy = pointer.y() - 20 + rng.range(-4, 4);
        rect.moveTo(cx - box.width() / 2, cy - box.height() / 2);
    }
    // The game keeps its tooltips on the screen.
    if (rect.right() >= screen.width()) rect.moveRight(screen.width() - 1);
    // QRect's right and bottom are the last pixels inside it, hence the - 1: on 1080 rows the
    // lowest bottom is 1079.
    if (rect.bottom() >= screen.height()) rect.moveBottom(screen.height() - 1);
    // Left and top are corrected last, so a box larger than the screen keeps its top left corner
    // in view and runs off the other sides.
    if (rect.left() < 0) rect.moveLeft(0);
    if (rect.top() < 0) rect.moveTop(0);
    return rect;
}

std::uint64_t pointer_jitter_seed(QPoint pointer) {
    // x fills the upper 32 bits and y the lower. The casts to 32 bits keep a negative y from
    // spreading its sign over x's half.
    return mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(pointer.x())) << 32) ^
               static_cast<std::uint32_t>(pointer.y()));
}

void draw_tooltip(QPainter& p, const Tooltip& tooltip, double scale) {
    const int frame = line_px(scale);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(tooltip.rect, kTooltipInside);
    frame_rect(p, tooltip.rect, frame, kFrame);
    const QFont font = game_font(kTooltipFontPx * scale, tooltip.font_family);
    const QFontMetricsF fm(font);
    const int line_height = static_cast<int>(std::ceil(fm.height()));
    p.setPen(kTooltipText);
    // The baseline lies one ascent below the inside's top edge, past frame and padding.
    double baseline = tooltip.rect.top() + frame + px(kTooltipPadY, scale) + fm.ascent();
    for (const auto& line : tooltip.lines) {
        draw_text(p, QPointF(tooltip.rect.left() + frame + px(kTooltipPadX, scale), baseline), font, line);
        baseline += line_height;
    }
    p.restore();
}

Tooltip tooltip_for(const Item& item, QPoint pointer, Placement placement, QSize screen, std::uint64_t jitter_seed,
                    int wrap_width, const QString& family) {
    const double scale = ui_scale(screen);
    Tooltip t;
    t.item_id = item.id;
    t.name = item.name;
    t.lines = tooltip_lines(item.name, scale, wrap_width, family);
    t.placement = placement;
    t.font_family = family;
    t.rect = place_tooltip(tooltip_size(t.lines, scale, family), pointer, placement, scale, screen, jitter_seed);
    return t;
}

}  // namespace gamescreen
