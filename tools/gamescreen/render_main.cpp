// brimlook-gamescreen: one stash screen with the tooltip of the item under
// the pointer, written to a PNG file, with its ground truth on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game_screen.h"

namespace {

// Built before main runs, as a namespace-scope constant that calls the two help functions. The 20
// is the column where the option texts above begin.
const std::string kUsage =
    "usage: brimlook-gamescreen --out FILE [--size WxH] [--seed N] [--first N]\n"
    "                           [--pointer X,Y] [--placement anchored|centred] [--no-tooltip]\n"
    "                           [--crop X,Y,W,H] [--gamma G] [--brightness B] [--lang CODE]\n"
    "  --out FILE        the PNG file to write\n"
    "  --size WxH        the screen's size (default 1920x1080); the interface scales with its height\n"
    "  --seed N          another stash layout and look (default 1)\n"
    "  --first N         item of the first cell\n"
    "  --pointer X,Y     where the pointer rests (default: a third across, half down)\n"
    "  --placement P     anchored to the pointer as the game does (default), or centred\n"
    "                    200 px right of and 20 px above it\n"
    "  --no-tooltip      the rest shows no tooltip\n"
    "  --crop X,Y,W,H    write only this part of the screen\n" +
    gamescreen::look_help(20) + gamescreen::language_help(20) +
    "Standard output: 'tooltip X Y W H PLACEMENT ID<TAB>LINES' (the frame's outer edge)\n"
    "or 'no tooltip'.\n";

// The exit code is 2 for a bad command line, 1 for a failure while loading, drawing or writing,
// and 0 for success. The text goes to standard error, so standard output carries only results or
// requested help.
int usage() {
    std::fputs(kUsage.c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QSize size(1920, 1080);
    std::uint64_t seed = 1;
    std::size_t first = 0;
    // A negative x stands for "not given": the default depends on the size, which may come later
    // on the command line. A given pointer with a negative x gets the default too.
    QPoint pointer(-1, -1);
    gamescreen::Placement placement = gamescreen::Placement::Anchored;
    bool tooltip = true;
    QRect crop;
    gamescreen::Look look;
    const GameLanguage* language = &english_language();
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last matches no branch and ends in usage().
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && more) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--size") && more) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 320 || h < 240) return usage();
            size = QSize(w, h);
        } else if (!std::strcmp(argv[i], "--seed") && more) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--first") && more) {
            first = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--pointer") && more) {
            int x = 0, y = 0;
            if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2) return usage();
            pointer = QPoint(x, y);
        } else if (!std::strcmp(argv[i], "--placement") && more) {
            const auto p = gamescreen::placement_from(argv[++i]);
            if (!p) return usage();
            placement = *p;
        } else if (!std::strcmp(argv[i], "--crop") && more) {
            int x = 0, y = 0, w = 0, h = 0;
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) != 4) return usage();
            crop = QRect(x, y, w, h);
        } else if (!std::strcmp(argv[i], "--gamma") && more) {
            char* end = nullptr;
            look.gamma = std::strtod(argv[++i], &end);
            // Text left after the number, as in "1.2x", leaves end on the x and is refused.
            // valid() sees the whole look, with what earlier options have set.
            if (*end || !gamescreen::valid(look)) return usage();
        } else if (!std::strcmp(argv[i], "--brightness") && more) {
            char* end = nullptr;
            look.brightness = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || !gamescreen::valid(look)) return usage();
        } else if (!std::strcmp(argv[i], "--lang") && more) {
            language = find_game_language(argv[++i]);
            // A null result leaves here, so the pointer can be dereferenced after the loop.
            if (!language) return usage();
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--no-tooltip")) {
            tooltip = false;
        } else {
            return usage();
        }
    }
    // The output file is the one option without a default.
    if (!out) return usage();
    // Comes before the font calls, since Qt's font classes need an application object.
    gamescreen::ensure_gui_app();
    const QString family = gamescreen::font_family(*language);
    // A missing font is only reported; the picture is still drawn, with a substitute.
    if (!gamescreen::font_installed(family))
        std::fprintf(stderr, "brimlook-gamescreen: font '%s' missing, text uses a substitute\n", qPrintable(family));
    try {
        // Stash keeps a pointer to this vector, so it has to be a named variable that lives as
        // long as the stash.
        const auto items = gamescreen::items_in(*language, BRIMLOOK_ITEMS_FILE, BRIMLOOK_LOCALES_DIR);
        const gamescreen::Stash stash(items, size, seed, first, family);
        // The default size gives (640, 540).
        if (pointer.x() < 0) pointer = QPoint(size.width() / 3, size.height() / 2);
        std::optional<gamescreen::Tooltip> truth;
        // Over a gap or outside the grid there is no piece, and truth stays empty. With
        // --no-tooltip it stays empty too, but picture() looks up the piece itself and still
        // lights it.
        if (const auto* piece = stash.piece_at(pointer); piece && tooltip)
            truth = stash.tooltip_for(stash.item(*piece), pointer, placement, gamescreen::pointer_jitter_seed(pointer));
        QImage picture = stash.picture(pointer, truth, look);
        // Only the picture is cut: the printed rectangle stays in pixels of the whole screen. A
        // crop of zero width and height counts as null and leaves the picture whole.
        if (!crop.isNull()) picture = picture.copy(crop);
        if (!picture.save(QString::fromLocal8Bit(out))) {
            std::fprintf(stderr, "brimlook-gamescreen: cannot write %s\n", out);
            return 1;
        }
        // Printed after the save, so a result on standard output means the picture was written.
        // The tab separates the id from the text, which may hold spaces; a name on two lines is
        // joined with " / ".
        if (truth)
            std::printf("tooltip %d %d %d %d %s %s\t%s\n", truth->rect.x(), truth->rect.y(), truth->rect.width(),
                        truth->rect.height(), gamescreen::to_string(truth->placement), qPrintable(truth->item_id),
                        truth->lines.join(" / ").toUtf8().constData());
        else
            std::printf("no tooltip\n");
    } catch (const std::exception& e) {
        // Arrives here when the item or locale file cannot be read, names no items, or the stash
        // gets an empty list.
        std::fprintf(stderr, "brimlook-gamescreen: %s\n", e.what());
        return 1;
    }
    return 0;
}
