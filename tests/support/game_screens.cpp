/*
 * Paints synthetic screens of a stash, with or without an item's tooltip, and returns each with
 * the pointer and tooltip that went into it, so a test knows the right answer. make() takes a
 * stash for the screen size and language, rests the pointer, moves the tooltip where the case
 * wants it and paints last. on_desktop() calls make() once per monitor and pastes the pictures
 * into one image. Stashes and item lists are built on first use and kept for later calls.
 */
#include "game_screens.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace game_screens {
namespace {

constexpr std::uint64_t kSeed = 7;

// The map holds pointers and nothing is erased, so a returned reference stays good as more stashes
// are added. The key only views game_code, whose text must outlive the map.
const gamescreen::Stash& stash_for(QSize screen, const GameLanguage& language) {
    static std::map<std::tuple<int, int, std::string_view>, std::unique_ptr<gamescreen::Stash>> stashes;
    auto& slot = stashes[{screen.width(), screen.height(), language.game_code}];
    if (!slot)
        slot =
            std::make_unique<gamescreen::Stash>(items(language), screen, kSeed, 0, gamescreen::font_family(language));
    return *slot;
}

// A rest inside an item a little left of the middle, so the capture sees cells
// all round: at a spot where nothing in the capture passes for a tooltip box,
// or (at 1080p) where a dark two-cell item beside the box does.
QPoint resting_point(const gamescreen::Stash& stash, bool beside_dark_item) {
    // Multiplying before the division keeps the percentage in whole numbers: of 20 rows this picks
    // row 11 beside a dark item and row 9 otherwise.
    const int row = stash.rows() * (beside_dark_item ? 55 : 45) / 100;
    const QPoint centre = stash.cell_rect(stash.columns() * 35 / 100, row).center();
    return centre + QPoint(static_cast<int>(7 * stash.scale()), static_cast<int>(5 * stash.scale()));
}

}  // namespace

// Puts any text in a tooltip, not just a listed name, by wrapping it in a made-up item. The stash
// is the 1080p one in the default language.
Screen with_name(const std::string& name) {
    static const gamescreen::Stash stash(items(), k1080, kSeed);
    const QPoint pointer = stash.cell_rect(stash.columns() * 35 / 100, stash.rows() * 45 / 100).center();
    const gamescreen::Item item{"test", QString::fromStdString(name), ""};
    const auto tip = gamescreen::tooltip_for(item, pointer, gamescreen::Placement::Centred, k1080,
                                             gamescreen::pointer_jitter_seed(pointer));
    return {to_mat(stash.picture(pointer, tip)), pointer, tip};
}

// The size follows the screen's scale while the offset from the pointer is fixed. At 1920 by 1080
// a pointer at (500, 400) gives a 600 by 80 area with its corner at (400, 340). The smaller ratio
// counts, so 2560 by 1080 keeps scale 1.0.
QRect first_capture(QPoint pointer, QSize screen) {
    const double scale = std::min(screen.width() / 1920.0, screen.height() / 1080.0);
    const int w = static_cast<int>(600 * scale), h = static_cast<int>(80 * scale);
    return {pointer.x() + 200 - w / 2, pointer.y() - 20 - h / 2, w, h};
}

const std::vector<gamescreen::Item>& items() {
    static const std::vector<gamescreen::Item> list = [] {
        gamescreen::ensure_gui_app();
        return gamescreen::load_items(QStringLiteral(BRIMLOOK_TEST_DATA "/items.json"));
    }();
    return list;
}

const std::vector<gamescreen::Item>& items(const GameLanguage& language) {
    // Compared by address, so the English list is used only for the very object english_language()
    // returns.
    if (&language == &english_language()) return items();
    static std::map<std::string_view, std::vector<gamescreen::Item>> lists;
    // Adding to a std::map leaves its other entries in place, so lists returned earlier stay
    // valid. An empty list counts as not loaded yet.
    auto& list = lists[language.game_code];
    if (list.empty())
        list = gamescreen::localized_items(
            items(), gamescreen::locale_file(QStringLiteral(BRIMLOOK_TEST_DATA "/locales"), language));
    return list;
}

// Takes the English name. The pointer refers into the static list and stays valid; null means no
// match.
const gamescreen::Item* find_item(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    for (const auto& it : items())
        if (it.name == wanted) return &it;
    return nullptr;
}

// c.name is English whatever the language. An unknown language, or an unknown name where a tooltip
// is wanted, throws; with Where::Nowhere the name is not looked up and no tooltip is set.
Screen make(const Case& c) {
    const GameLanguage* language = c.language.empty() ? &english_language() : find_game_language(c.language);
    if (!language) throw std::runtime_error("no game language '" + c.language + "'");
    const auto& stash = stash_for(c.screen, *language);
    Screen out;
    out.pointer = resting_point(stash, c.beside_dark_item);
    if (c.where == Where::ScreenRight) {
        // The last column but one: the box, wider than what is left of the
        // screen, ends at its edge.
        const QPoint centre = stash.cell_rect(stash.columns() - 2, stash.rows() / 2).center();
        out.pointer = centre + QPoint(static_cast<int>(7 * stash.scale()), static_cast<int>(5 * stash.scale()));
    }
    if (c.where != Where::Nowhere) {
        const gamescreen::Item* item = find_item(c.name);
        if (!item) throw std::runtime_error("no item named '" + c.name + "'");
        if (language != &english_language()) {
            const auto& local = items(*language);
            // Names differ between languages, so the item's counterpart is found by id.
            const auto it = std::find_if(local.begin(), local.end(), [&](const auto& i) { return i.id == item->id; });
            if (it == local.end()) throw std::runtime_error("'" + c.name + "' has no name in " + c.language);
            item = &*it;
        }
        auto tip = stash.tooltip_for(*item, out.pointer, c.placement, gamescreen::pointer_jitter_seed(out.pointer),
                                     c.wrap_width);
        // A reference, so the moves below change the tooltip itself while its size stays the same.
        QRect& r = tip.rect;
        const QRect capture = first_capture(out.pointer, c.screen);
        switch (c.where) {
            case Where::CaptureLeft: r.moveTopLeft({capture.left(), capture.center().y() - r.height() / 2}); break;
            case Where::CaptureRight: r.moveTopRight({capture.right(), capture.center().y() - r.height() / 2}); break;
            case Where::CaptureTop: r.moveTopLeft({capture.center().x() - r.width() / 2, capture.top()}); break;
            case Where::CaptureBottom:
                r.moveBottomLeft({capture.center().x() - r.width() / 2, capture.bottom()});
                break;
            case Where::LabelsBelow: {
                // The labelled item nearest the capture's middle; the box sits on its top edge with the
                // label under the box's right end, and the pointer follows so the capture stays centred.
                const gamescreen::Stash::Piece* best = nullptr;
                auto distance = [&](const gamescreen::Stash::Piece& p) {
                    const QPoint d = p.rect.topRight() - capture.center();
                    return d.manhattanLength();
                };
                // Labels under three characters are passed over, and so are items whose top right
                // corner is outside the capture. On equal distance the first piece stays.
                for (const auto& piece : stash.pieces())
                    if (stash.item(piece).short_name.size() >= 3 && capture.contains(piece.rect.topRight()) &&
                        (!best || distance(piece) < distance(*best)))
                        best = &piece;
                if (!best) throw std::runtime_error("no labelled item in the capture");
                r.moveBottomRight({best->rect.right() + static_cast<int>(8 * stash.scale()), best->rect.top() - 1});
                // Reverses the offset of first_capture(): a box centred at (900, 500) puts the
                // pointer at (700, 520), and the capture is centred on the box again.
                out.pointer = QPoint(r.center().x() - 200, r.center().y() + 20);
                break;
            }
            case Where::Placed:
            case Where::ScreenRight:
            case Where::Nowhere: break;
        }
        out.tooltip = tip;
    }
    // Painted only now, because the cases above may have moved both the pointer and the tooltip.
    out.image = to_mat(stash.picture(out.pointer, out.tooltip, c.look));
    return out;
}

cv::Mat to_mat(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const cv::Mat view(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                       static_cast<size_t>(bgr.bytesPerLine()));
    // The view borrows the pixels of bgr, which is gone after the return, so a copy is needed. The
    // row length is passed above because QImage pads rows to four bytes: 5 pixels take 15 bytes
    // but the row has 16.
    return view.clone();
}

// Needs at least one monitor, and for each an image of its exact size. Positions are taken from
// the leftmost and topmost edges, so with monitors at -1920 and 0 the first starts at column 0 and
// the second at column 1920. Gaps stay black.
cv::Mat desktop_image(const std::vector<DesktopRect>& layout, const std::vector<cv::Mat>& monitors) {
    int left = layout.front().left, top = layout.front().top;
    int right = static_cast<int>(layout.front().right()), bottom = static_cast<int>(layout.front().bottom());
    for (const DesktopRect& m : layout) {
        left = std::min(left, m.left);
        top = std::min(top, m.top);
        right = std::max(right, static_cast<int>(m.right()));
        bottom = std::max(bottom, static_cast<int>(m.bottom()));
    }
    cv::Mat image(bottom - top, right - left, CV_8UC3, cv::Scalar(0, 0, 0));
    for (std::size_t i = 0; i < layout.size(); ++i)
        monitors[i].copyTo(
            image(cv::Rect(layout[i].left - left, layout[i].top - top, layout[i].width, layout[i].height)));
    return image;
}

Desktop on_desktop(Case game, const std::vector<DesktopRect>& layout, std::size_t on) {
    std::vector<cv::Mat> monitors;
    Desktop out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        Case shown = game;
        shown.screen = QSize(layout[i].width, layout[i].height);
        // The other monitors show a stash without a tooltip, so only one box is on the desktop.
        if (i != on) shown.where = Where::Nowhere;
        Screen screen = make(shown);
        if (i == on) {
            // The pointer is moved into desktop coordinates, while the tooltip keeps those of its
            // own monitor.
            out.pointer = screen.pointer + QPoint(layout[i].left, layout[i].top);
            out.tooltip = screen.tooltip;
        }
        monitors.push_back(std::move(screen.image));
    }
    out.image = desktop_image(layout, monitors);
    out.layout = layout;
    return out;
}

}  // namespace game_screens
