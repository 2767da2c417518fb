// brimlook-practice: a stand-in for the game's stash, to try Brimlook without
// the game. A full-screen stash of real items drawn as the game draws it
// (tools/gamescreen): dark cells, icons, short names, the interface scaled to
// the screen height. Resting the pointer 250 ms on an item draws the game's
// framed name tooltip; by default anchored to the pointer as the game does:
// left edge 12-24 px x scale right of it, middle 20 px x scale above it (the
// offsets vary with the pointer position). It talks to nothing: Brimlook
// reads it off the screen.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

#include "game_screen.h"

namespace {

// Counted from the last move of the pointer, since each move restarts the timer.
constexpr int kRestMs = 250;

// The window's state is pointer_ and tooltip_. A move stores the new point, drops the tooltip and
// restarts the timer; when the timer runs out over an item, the tooltip is set; paintEvent draws
// what the two hold at that moment. The stash itself does not change, so a repaint needs no new
// layout.
class StashWindow : public QWidget {
public:
    // stash_ keeps a pointer to items, so the caller's vector must outlive the window.
    StashWindow(const std::vector<gamescreen::Item>& items, QSize size, std::uint64_t seed, std::size_t first,
                const QString& font_family, gamescreen::Placement placement, gamescreen::Look look, bool print_layout)
        : stash_(items, size, seed, first, font_family),
          placement_(placement),
          look_(look),
          print_layout_(print_layout) {
        setWindowTitle("Brimlook practice stash");
        // Without tracking Qt sends move events only while a button is held, and a plain hover
        // would go unnoticed.
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
        // The widget has the stash's size, so pointer positions go to piece_at without conversion.
        setFixedSize(size);
        // The look is applied to the bare stash once here, and paintEvent reuses the result.
        picture_ = QPixmap::fromImage(gamescreen::with_look(stash_.image(), look_));
        rest_.setSingleShot(true);
        rest_.setInterval(kRestMs);
        QObject::connect(&rest_, &QTimer::timeout, this, [this] {
            // The pointer may have come to rest on a gap or the margin, where no tooltip is due.
            const auto* piece = stash_.piece_at(pointer_);
            if (!piece) return;
            // The jitter depends on the point alone, so a second rest at the same point puts the
            // box in the same place.
            tooltip_ = stash_.tooltip_for(stash_.item(*piece), pointer_, placement_,
                                          gamescreen::pointer_jitter_seed(pointer_));
            update();
        });
    }

    void print_layout() {
        if (!print_layout_) return;
        // Cleared before printing, so that a later show event does not print the list again.
        print_layout_ = false;
        for (int r = 0; r < stash_.rows(); ++r)
            for (int c = 0; c < stash_.columns(); ++c) {
                // Goes by cells, not by pieces: an item two cells wide gives two lines with the
                // same id and different centres. The centres are in the window's own pixels.
                const auto* piece = stash_.piece_of_cell(c, r);
                if (!piece) continue;
                const auto& it = stash_.item(*piece);
                const QPoint centre = stash_.cell_rect(c, r).center();
                std::printf("cell %d %d %d %d %s\t%s\n", c, r, centre.x(), centre.y(), qPrintable(it.id),
                            it.name.toUtf8().constData());
            }
        std::printf("layout done\n");
        // Output to a pipe is buffered, so without the flush a program waiting for "layout done"
        // would not see it while the window runs.
        std::fflush(stdout);
    }

protected:
    void showEvent(QShowEvent*) override {
        // A timer of 0 ms puts the printing off until the event loop is back in control, after
        // this show event has been handled.
        QTimer::singleShot(0, this, [this] { print_layout(); });
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        // An event without real movement must not restart the rest.
        if (p == pointer_) return;
        // Looked up before pointer_ is overwritten, to compare the item left with the one entered.
        const auto* before = stash_.piece_at(pointer_);
        pointer_ = p;
        // Repaints only when something visible changes: a tooltip goes away or another item, or
        // none, is lit. Moving within an item without a tooltip costs no repaint.
        if (tooltip_ || before != stash_.piece_at(pointer_)) {
            tooltip_.reset();
            update();
        }
        // Starting a running timer sets it back to the full interval.
        rest_.start();
    }

    void leaveEvent(QEvent*) override {
        rest_.stop();
        // This point lies outside the grid, so nothing is lit. It also differs from any point
        // inside the window, so coming back to the old place counts as a move and starts a new
        // rest.
        pointer_ = QPoint(-1, -1);
        tooltip_.reset();
        update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // picture_ has already been through the look, so it serves only while nothing is lit or
        // framed. Otherwise picture() builds the screen anew, and the return keeps the plain
        // overlays below from being added.
        if (!look_.plain()) {
            // The look changes lit and framed pixels alike: the whole screen through it.
            if (stash_.piece_at(pointer_) || tooltip_)
                p.drawImage(0, 0, stash_.picture(pointer_, tooltip_, look_));
            else
                p.drawPixmap(0, 0, picture_);
            return;
        }
        p.drawPixmap(0, 0, picture_);
        // With a plain look the lit item and the tooltip go straight onto the window, without a
        // copy of the whole stash. The tooltip comes second, to lie on top.
        if (const auto* piece = stash_.piece_at(pointer_)) stash_.draw_hover(p, *piece);
        if (tooltip_) gamescreen::draw_tooltip(p, *tooltip_, stash_.scale());
    }

private:
    gamescreen::Stash stash_;
    gamescreen::Placement placement_;
    gamescreen::Look look_;
    bool print_layout_ = false;
    QPixmap picture_;
    QTimer rest_;
    QPoint pointer_{-1, -1};
    std::optional<gamescreen::Tooltip> tooltip_;
};

int usage(FILE* to = stderr) {
    const std::string text =
        "usage: brimlook-practice [--items FILE] [--first N] [--layout] [--size WxH | --scale S]\n"
        "                         [--placement anchored|centred] [--seed N] [--gamma G] [--brightness B]\n"
        "                         [--lang CODE]\n"
        "  --items FILE   item list (JSON array of {id, name, shortName}); default: the bundled list\n"
        "  --first N      item of the first cell\n"
        "  --layout       print one 'cell COL ROW X Y ID<TAB>NAME' line per cell that holds an item\n"
        "  --size WxH     draw for a screen of this size (default: the screen's own)\n"
        "  --scale S      the same as --size (1920*S)x(1080*S)\n"
        "  --placement P  where the name tooltip goes: anchored to the pointer (default) or\n"
        "                 centred 200 px right of and 20 px above it\n"
        "  --seed N       another stash layout and look (default 1)\n" +
        gamescreen::look_help(17) + gamescreen::language_help(17);
    std::fputs(text.c_str(), to);
    // Help that was asked for goes to standard output and counts as success; a bad command line
    // gives 2.
    return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help needs no display.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return usage(stdout);
    // Has to exist before the font calls and the window. It also takes the options Qt itself knows
    // out of argc and argv, so the loop below does not meet them.
    QApplication app(argc, argv);
    QString items_path = BRIMLOOK_ITEMS_FILE;
    std::size_t first = 0;
    std::uint64_t seed = 1;
    bool layout = false;
    std::optional<QSize> size;
    gamescreen::Placement placement = gamescreen::Placement::Anchored;
    gamescreen::Look look;
    const GameLanguage* language = &english_language();
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--items") && more) {
            items_path = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--first") && more) {
            // A negative number, or text that is no number, starts at the first item.
            first = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
        } else if (!std::strcmp(argv[i], "--seed") && more) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--layout")) {
            layout = true;
        } else if (!std::strcmp(argv[i], "--size") && more) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 640 || h < 360) return usage();
            // --size and --scale set the same value, so the later one on the command line counts.
            size = QSize(w, h);
        } else if (!std::strcmp(argv[i], "--scale") && more) {
            const double s = std::atof(argv[++i]);
            if (s < 0.34 || s > 4) return usage();
            // The + 0.5 rounds to the nearest pixel: 1.3333 gives 2559.9 and 1439.96, so
            // 2560x1440. The lower bound of 0.34 gives 653x367, just above the smallest --size.
            size = QSize(static_cast<int>(1920 * s + 0.5), static_cast<int>(1080 * s + 0.5));
        } else if (!std::strcmp(argv[i], "--placement") && more) {
            const auto p = gamescreen::placement_from(argv[++i]);
            if (!p) return usage();
            placement = *p;
        } else if (!std::strcmp(argv[i], "--lang") && more) {
            language = find_game_language(argv[++i]);
            if (!language) return usage();
        } else if (!std::strcmp(argv[i], "--gamma") && more) {
            char* end = nullptr;
            look.gamma = std::strtod(argv[++i], &end);
            if (*end || !gamescreen::valid(look)) return usage();
        } else if (!std::strcmp(argv[i], "--brightness") && more) {
            char* end = nullptr;
            look.brightness = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || !gamescreen::valid(look)) return usage();
        } else {
            return usage();
        }
    }
    const QString family = gamescreen::font_family(*language);
    if (!gamescreen::font_installed(family))
        std::fprintf(stderr,
                     "brimlook-practice: font '%s' is missing (scripts/setup installs it); text uses a substitute\n",
                     qPrintable(family));
    // Declared outside the try block because the window points into it until the event loop ends.
    // Being declared before the window, it is also destroyed after it.
    std::vector<gamescreen::Item> items;
    try {
        items = gamescreen::items_in(*language, items_path, BRIMLOOK_LOCALES_DIR);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimlook-practice: %s\n", e.what());
        return 2;
    }
    const QRect screen = QApplication::primaryScreen()->geometry();
    // Without --size or --scale the stash takes the primary screen's size.
    const QSize want = size.value_or(screen.size());
    StashWindow stash(items, want, seed, first, family, placement, look, layout);
    // Only a stash of exactly the screen's size goes full screen, where its pixels match the
    // screen's; any other becomes an ordinary window at the screen's top left corner.
    if (want == screen.size()) {
        stash.setGeometry(screen);
        stash.showFullScreen();
    } else {
        stash.move(screen.topLeft());
        stash.show();
    }
    return QApplication::exec();
}
