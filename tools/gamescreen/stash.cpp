/*
 * Lays the items out on a grid, finds the one under a point and paints the screen. The constructor
 * fixes the whole layout; after it only image_ changes, which image() fills on first use and
 * keeps. cell_piece_ links each grid cell to an entry in pieces_, and both placing and pointer
 * lookup rely on it. picture() works on a copy of the kept image: first the lit item, then the
 * tooltip, last the look. The seed drives gaps, shapes, grain and item details, so equal arguments
 * give an equal stash.
 */
#include "stash.h"

#include <stdexcept>

#include <QFontMetricsF>

#include "icons.h"
#include "interface_scale.h"
#include "paint.h"
#include "random.h"

namespace gamescreen {
namespace {

const QColor kGridLine(44, 47, 48);
const QColor kEmptyCell(23, 25, 25);
const QColor kItemBorder(66, 70, 71);
const QColor kLabel(208, 211, 211);

// Sizes at 1080p.
constexpr double kLabelFontPx = 12;
constexpr double kCountFontPx = 11;
constexpr double kCell = 64;
constexpr double kMargin = 40;

}  // namespace

Stash::Stash(const std::vector<Item>& items, QSize screen, std::uint64_t seed, std::size_t first,
             const QString& font_family)
    : items_(&items), screen_(screen), scale_(ui_scale(screen)), seed_(seed), font_family_(font_family) {
    // layout takes item numbers modulo the list's size, which an empty list would make a division
    // by zero.
    if (items.empty()) throw std::runtime_error("a stash needs items");
    layout(seed, first);
}

// Fills the grid row by row: each cell still free becomes a gap or the top left corner of the next
// item. Expects scale_, screen_ and items_ to be set.
void Stash::layout(std::uint64_t seed, std::size_t first) {
    // The cell is rounded to whole pixels first and the counts follow from it. At 1920x1080 that
    // is 64 with a margin of 40, so 1840 / 64 gives 28 columns and 1000 / 64 gives 15 rows. A
    // screen too small for one cell still gets one.
    cell_ = px(kCell, scale_);
    left_ = top_ = px(kMargin, scale_);
    columns_ = std::max(1, (screen_.width() - 2 * left_) / cell_);
    rows_ = std::max(1, (screen_.height() - 2 * top_) / cell_);
    cell_piece_.assign(static_cast<std::size_t>(columns_ * rows_), -1);
    Rng rng(seed);
    std::size_t next_item = first;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            // A cell covered by an earlier, larger item uses up neither a random number nor an
            // item.
            if (cell_piece_[static_cast<std::size_t>(r * columns_ + c)] >= 0) continue;
            if (rng.chance(0.05)) continue;  // a gap, as in any real stash
            // The list starts over when the grid needs more items than it holds, and a first past
            // its end wraps as well: with 10 items, 12 means index 2. A gap skips no item.
            const std::size_t index = next_item++ % items_->size();
            // A generator of its own, seeded by the item's id: the shape draws do not disturb the
            // sequence of gaps, and repeats of an item start from the same state wherever they
            // land.
            Rng shape(seed ^ hash_text((*items_)[index].id));
            QSize size = footprint(kind_of((*items_)[index]), shape);
            auto fits = [&](QSize s) {
                // Tested before the loops, so that their indexes stay inside cell_piece_ and do
                // not run on into the next row.
                if (c + s.width() > columns_ || r + s.height() > rows_) return false;
                for (int dr = 0; dr < s.height(); ++dr)
                    for (int dc = 0; dc < s.width(); ++dc)
                        if (cell_piece_[static_cast<std::size_t>((r + dr) * columns_ + c + dc)] >= 0) return false;
                return true;
            };
            // One cell fits in any case: this one was found free above.
            if (!fits(size)) size = QSize(1, 1);
            Piece piece;
            piece.col = c;
            piece.row = r;
            piece.cols = size.width();
            piece.rows = size.height();
            piece.rect = QRect(left_ + c * cell_, top_ + r * cell_, size.width() * cell_, size.height() * cell_);
            piece.item = index;
            // The cells get the index the piece is about to have, so this has to come before the
            // push_back.
            for (int dr = 0; dr < size.height(); ++dr)
                for (int dc = 0; dc < size.width(); ++dc)
                    cell_piece_[static_cast<std::size_t>((r + dr) * columns_ + c + dc)] =
                        static_cast<int>(pieces_.size());
            pieces_.push_back(piece);
        }
    }
}

QRect Stash::cell_rect(int col, int row) const { return {left_ + col * cell_, top_ + row * cell_, cell_, cell_}; }

// Returns null for a cell outside the grid and for an empty one alike.
const Stash::Piece* Stash::piece_of_cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= columns_ || row >= rows_) return nullptr;
    const int i = cell_piece_[static_cast<std::size_t>(row * columns_ + col)];
    return i < 0 ? nullptr : &pieces_[static_cast<std::size_t>(i)];
}

const Stash::Piece* Stash::piece_at(QPoint point) const {
    // Division rounds towards zero, so without this test a point 10 pixels left of the grid would
    // land in column 0. The far sides are left to piece_of_cell. At 1080 rows the point (200, 100)
    // gives 160 / 64 = column 2 and 60 / 64 = row 0.
    if (point.x() < left_ || point.y() < top_) return nullptr;
    return piece_of_cell((point.x() - left_) / cell_, (point.y() - top_) / cell_);
}

const QImage& Stash::image() const {
    if (image_.isNull()) render();
    return image_;
}

void Stash::render() const {
    image_ = QImage(screen_, QImage::Format_RGB32);
    QPainter p(&image_);
    // The screen behind the grid: near black with a faint grain.
    QImage grain(128, 128, QImage::Format_RGB32);
    // The changed seed gives the grain another sequence than the layout's.
    Rng rng(seed_ ^ 0x5EED);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) grain.setPixel(x, y, grey(rng.range(9, 19)).rgb());
    // The brush repeats the 128-pixel tile over the whole screen.
    p.fillRect(image_.rect(), QBrush(grain));

    const double s = scale_;
    const int lw = line_px(s);
    // A header strip with the screen's tabs.
    const int header = px(30, s);
    p.fillRect(QRect(0, 0, screen_.width(), header), QColor(15, 16, 16));
    p.fillRect(QRect(0, header, screen_.width(), lw), QColor(50, 54, 54));
    {
        const QFont font = game_font(13 * s);
        const QFontMetricsF fm(font);
        p.setPen(grey(150));
        double x = px(40, s);
        for (const char* tab : {"OVERALL", "GEAR", "HEALTH", "SKILLS", "MAP", "TASKS", "HIDEOUT"}) {
            // Centres the capitals in the strip: with a header of 30 and capitals 10 high the
            // baseline is 20, leaving 10 above and below.
            draw_text(p, QPointF(x, (header + fm.capHeight()) / 2.0), font, tab);
            x += text_width(font, tab) + px(36, s);
        }
    }

    // Empty cells with their grid lines; items go on top.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const QRect cell = cell_rect(c, r);
            p.fillRect(cell, kEmptyCell);
            // Each cell draws only its top and left line, so neighbours share one line instead of
            // doubling it.
            p.fillRect(QRect(cell.left(), cell.top(), cell.width(), lw), kGridLine);
            p.fillRect(QRect(cell.left(), cell.top(), lw, cell.height()), kGridLine);
        }
    const QRect grid(left_, top_, columns_ * cell_, rows_ * cell_);
    // The right and bottom edges have no neighbour to draw them, so they are closed just outside
    // the grid; the extra lw fills the corner.
    p.fillRect(QRect(grid.left(), grid.bottom() + 1, grid.width() + lw, lw), kGridLine);
    p.fillRect(QRect(grid.right() + 1, grid.top(), lw, grid.height()), kGridLine);
    for (const auto& piece : pieces_) draw_piece(p, piece);
}

void Stash::draw_piece(QPainter& p, const Piece& piece) const {
    const double s = scale_;
    const int lw = line_px(s);
    const Item& it = item(piece);
    const Kind kind = kind_of(it);
    // Column and row go into separate bits, so copies of one item in different cells start from
    // different seeds.
    Rng rng(seed_ ^ hash_text(it.id) ^ (static_cast<std::uint64_t>(piece.col) << 40) ^
            (static_cast<std::uint64_t>(piece.row) << 20));
    const QRect r = piece.rect;
    p.fillRect(r, tint(rng));
    const QRect inner = r.adjusted(lw, lw, -lw, -lw);
    const double pad = 4 * s;
    const QFont label_font = game_font(kLabelFontPx * s, font_family_);
    const QFontMetricsF label_metrics(label_font);
    p.save();
    // Keeps icon and labels off the border and the neighbouring items, however long a short name
    // is.
    p.setClipRect(inner);
    draw_icon(p, kind, QRectF(inner).adjusted(pad, pad + label_metrics.height() * 0.5, -pad, -pad), rng, s);
    // Short name at the top right, count at the bottom right: light text with a dark shadow.
    auto label = [&](const QString& text, const QFont& font, double baseline) {
        // right() is the last pixel inside, hence the + 1. The text ends 3 pixels at 1080p before
        // that edge and grows to the left.
        const double x = inner.right() + 1 - px(3, s) - text_width(font, text);
        p.setPen(QColor(0, 0, 0));
        draw_text(p, QPointF(x + lw, baseline + lw), font, text);
        p.setPen(kLabel);
        draw_text(p, QPointF(x, baseline), font, text);
    };
    if (!it.short_name.isEmpty()) label(it.short_name, label_font, inner.top() + px(2, s) + label_metrics.ascent());
    const QString count = count_label(kind, rng);
    if (!count.isEmpty()) {
        const QFont count_font = game_font(kCountFontPx * s, font_family_);
        label(count, count_font, inner.bottom() - px(3, s) - QFontMetricsF(count_font).descent());
    }
    p.restore();
    // The clip leaves out the border's pixels, so the frame can only be drawn after the restore.
    frame_rect(p, r, lw, kItemBorder);
}

void Stash::draw_hover(QPainter& p, const Piece& piece) const {
    const int lw = line_px(scale_);
    p.save();
    // A white veil of 20 / 255, about 8 percent, inside the border, which gets its own lighter
    // colour next.
    p.fillRect(piece.rect.adjusted(lw, lw, -lw, -lw), QColor(255, 255, 255, 20));
    frame_rect(p, piece.rect, lw, QColor(118, 124, 125));
    p.restore();
}

Tooltip Stash::tooltip_for(const Item& it, QPoint pointer, Placement placement, std::uint64_t jitter_seed,
                           int wrap_width) const {
    // The qualifier is needed: the member's name hides the free function's.
    return gamescreen::tooltip_for(it, pointer, placement, screen_, jitter_seed, wrap_width, font_family_);
}

QImage Stash::picture(QPoint pointer, const std::optional<Tooltip>& tooltip, const Look& look) const {
    // A deep copy, so that the kept image never picks up a lit item or a tooltip.
    QImage out = image().copy();
    {
        // The inner block ends the painter before the image it paints on is moved away.
        QPainter p(&out);
        if (const Piece* hovered = piece_at(pointer)) draw_hover(p, *hovered);
        if (tooltip) draw_tooltip(p, *tooltip, scale_);
    }
    return with_look(std::move(out), look);
}

}  // namespace gamescreen
