#pragma once
// Draws the game's stash screen as the player sees it while resting the
// pointer on an item: a dark grid of items with icons and short names, the
// hovered item lit, and the framed name tooltip near the pointer. Everything
// follows the game's interface scale (screen height / 1080) and comes out the
// same for the same seed. The practice window, the test screens and the
// reader benchmark all draw with it. Qt Gui only; runs offscreen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "base/game_language.h"

namespace gamescreen {

struct Item {
    QString id;
    QString name;
    QString short_name;
    QString english_name{};  // in another language: the English name, which picks the item's shape and icon
};

// The bundled list: a JSON array of {id, name, shortName}. Throws
// std::runtime_error when it cannot be read or holds no named item.
std::vector<Item> load_items(const QString& path);

// The items as the game names them in one of its languages, from its locale
// file: a JSON object of id -> {name, shortName}, as tests/data/locales/
// holds. Items the locale lacks are left out, so screens of that language
// never show them. Throws std::runtime_error when the file cannot be read or
// names none of the items.
std::vector<Item> localized_items(const std::vector<Item>& items, const QString& locale_file);
// folder/<the game's code>.json
QString locale_file(const QString& folder, const GameLanguage& language);
// The bundled list for English, the locale's names for any other language.
std::vector<Item> items_in(const GameLanguage& language, const QString& items_file, const QString& locales_folder);
// What --lang takes and gives, for the tools' help: the text after the
// option's name, its lines after the first indented to column.
std::string language_help(std::size_t column);

// The game's interface follows the screen height: 1.0 at 1080 rows.
double ui_scale(QSize screen);

// The packaged condensed font standing in for the game's, for Latin and
// Cyrillic names; Chinese, Japanese and Korean ones in Noto Sans CJK.
inline constexpr const char* kFontFamily = "Roboto Condensed";
QString font_family(const GameLanguage& language);
// False when the font package is missing and Qt would substitute another.
bool game_font_installed();
bool font_installed(const QString& family);
QFont game_font(double pixel_size, const QString& family = QString::fromLatin1(kFontFamily));

// The game writes every zero slashed; these draw and measure text that way.
int text_width(const QFont& font, const QString& text);
void draw_text(QPainter& p, QPointF baseline_left, const QFont& font, const QString& text);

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

// How the player's brightness and colour settings, or an HDR desktop, change
// the whole screen: every channel of every pixel goes through
//   out = clamp(round(255 * (in / 255) ^ (1 / gamma)) + brightness, 0, 255)
// so a gamma above 1 lifts the dark levels and one below 1 sinks them, and
// brightness then shifts every level by that many grey levels. Players set
// gamma 0.6 to 1.6 and brightness -25 to +25; 1 and 0 leave the screen as drawn.
struct Look {
    double gamma = 1.0;
    int brightness = 0;
    bool plain() const { return gamma == 1.0 && brightness == 0; }
};
// The range the tools accept.
inline constexpr double kMinGamma = 0.25, kMaxGamma = 4.0;
inline constexpr int kMaxBrightness = 128;
bool valid(const Look& look);
// One channel level through the look.
int look_level(int level, const Look& look);
// The image with every pixel through the look (RGB32 or ARGB32 images keep
// their format; others come back as RGB32).
QImage with_look(QImage image, const Look& look);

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

// A QGuiApplication on the offscreen platform, created once, for programs
// without one of their own (tests, benchmarks).
void ensure_gui_app();

}  // namespace gamescreen
