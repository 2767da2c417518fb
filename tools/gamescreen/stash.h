#pragma once
// The stash as the game draws it: a dark grid of items with icons and short
// names, the one under the pointer lit, the name tooltip over it and the
// player's look over everything.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "brightness.h"
#include "game_font.h"
#include "items_file.h"
#include "name_tooltip.h"

namespace gamescreen {

class Stash {
public:
    // items must outlive the stash; pieces take items in list order from
    // `first`. Short names and tooltips are written in font_family.
    Stash(const std::vector<Item>& items, QSize screen, std::uint64_t seed, std::size_t first = 0,
          const QString& font_family = QString::fromLatin1(kFontFamily));

    struct Piece {
        int col = 0, row = 0, cols = 1, rows = 1;  // grid cells covered
        QRect rect;  // screen pixels, border included
        std::size_t item = 0;  // index into the item list
    };

    QSize size() const { return screen_; }
    double scale() const { return scale_; }
    const QString& font_family() const { return font_family_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cell() const { return cell_; }
    QRect cell_rect(int col, int row) const;
    const std::vector<Piece>& pieces() const { return pieces_; }
    const Piece* piece_at(QPoint point) const;
    const Piece* piece_of_cell(int col, int row) const;
    const Item& item(const Piece& piece) const { return (*items_)[piece.item]; }

    // The stash with nothing hovered; drawn on first use.
    const QImage& image() const;
    // The lit look of the item under the pointer.
    void draw_hover(QPainter& p, const Piece& piece) const;

    // The tooltip the game shows for a rest on an item.
    Tooltip tooltip_for(const Item& item, QPoint pointer, Placement placement, std::uint64_t jitter_seed,
                        int wrap_width = kWrapWidth) const;
    // The whole screen: stash, the item under the pointer lit, and the tooltip
    // if any, all seen through the look.
    QImage picture(QPoint pointer, const std::optional<Tooltip>& tooltip, const Look& look = {}) const;

private:
    void layout(std::uint64_t seed, std::size_t first);
    void render() const;
    void draw_piece(QPainter& p, const Piece& piece) const;

    const std::vector<Item>* items_;
    QSize screen_;
    double scale_;
    std::uint64_t seed_;
    QString font_family_;
    int cell_ = 64, left_ = 0, top_ = 0, columns_ = 1, rows_ = 1;
    std::vector<Piece> pieces_;
    std::vector<int> cell_piece_;  // per cell: index into pieces_, -1 when empty
    mutable QImage image_;
};

}  // namespace gamescreen
