// How well the tooltip reader does on screens like the game's: the real
// ItemRecognizerV5 with real Tesseract on an image-file screen, the real
// price store (built from tests/data/api-answer.json) checking and finding
// what it reads. Screens at 1920x1080, 2560x1440 and 3840x2160:
//   anchored, centred  the game's stash (tools/gamescreen), a rest on a random
//                      item, its tooltip placed by that rule;
//   synthetic          the old test screen (tests/support/tooltip_render.h):
//                      mid-grey background, no frame, DejaVu or Liberation Sans
//                      at 13-16 px times the scale, centred where the reader looks;
//   no tooltip         a rest on a random item of the stash with no tooltip shown.
// Per resolution and kind: right (the store's search on the reading finds the
// item shown), wrong item (it finds another), nothing (no reading, or one the
// store does not know); per resolution the totals, and which step of the
// reader found the right names. Times: the median of a read that succeeds on
// the first attempt, of every read that succeeds, and the median and longest
// rest over no tooltip, each as wall-clock time and as the reading thread's
// processor time (the same figure on an idle core; wall-clock time also holds
// the waits for a core that another program is using).
//
// By language and brightness instead (--lang, --langs, --brightness-sweep):
// anchored tooltips only, the same 60 rests at 1920x1080 and 60 at 2560x1440
// for every language and look; each language's screens carry its locale's
// names (tests/data/locales/) in its font, and each look puts the whole
// screen through a gamma or brightness setting. The reader reads the
// language, and its check and the search go through the store the program
// would hold: the bundled list and the language's names, loaded from a
// scratch cache and its names file. Right, wrong item and nothing
// per language and look, with totals per language, per look and overall,
// and the first-attempt read time.
//
// usage: reader_accuracy [--quick] [--seed N] [--idle N] [--verbose] [--log] [--dump DIR]
//                        [--lang CODE]... [--langs all|CODE,CODE...] [--brightness-sweep]
//   --idle N    rests over no tooltip per stash beyond the first 12 (default 10)
//   --log       the reader's console lines for every screen not read right
//   --dump DIR  those screens as PNG files
//   --lang CODE the game's code (ru, ge, ch, es-mx, ...) or the price files' (de, zh, ...)
//   --langs all every language the game speaks
//   --brightness-sweep  gamma 0.6, 0.8, 1.25, 1.6 and brightness -25, -12, +12, +25 beside
//               the plain screens (English unless languages are named)
//   --shapes    instead: anchored tooltips on screens beyond 16:9 (21:9, 32:9, 16:10, 5:4,
//               small laptops), 40 rests and 6 over no tooltip per size; then 30 rests on
//               each of seven two-monitor desktops (the second monitor right of, left of at
//               negative x, below the primary, of other sizes, the game on either), each
//               screen read on the desktop and again as the only monitor, with the times'
//               ratio
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/desktop.h"
#include "base/game_language.h"
#include "files.h"
#include "game_screen.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "prices/cache_file.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/read_step.h"
#include "tooltip_render.h"

namespace {

using Clock = std::chrono::steady_clock;

const QSize kSizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}};
enum Kind { kAnchored, kCentred, kSynthetic, kKinds };
const char* const kKindNames[] = {"anchored", "centred", "synthetic"};

enum class Outcome { Right, Wrong, Nothing };

const FoundBy kFirstAttempt{.step = ReadStep::DarkBox, .attempt = 1};

// A step as the totals count it: the dark box's five attempts as one.
std::string counted_as(const std::optional<FoundBy>& step) {
    if (step && step->step == ReadStep::DarkBox && !step->reread) return "dark box";
    return step_text(step);
}

struct Tally {
    int right = 0, wrong = 0, nothing = 0;
    int narrow = 0, narrow_right = 0;  // boxes under 100 px wide
    int two_line = 0;
    int total() const { return right + wrong + nothing; }
    Tally& operator+=(const Tally& o) {
        right += o.right;
        wrong += o.wrong;
        nothing += o.nothing;
        narrow += o.narrow;
        narrow_right += o.narrow_right;
        two_line += o.two_line;
        return *this;
    }
};

struct Options {
    bool quick = false;
    bool verbose = false;
    bool log = false;
    int idle = 10;  // more rests over no tooltip, per stash
    std::string dump;  // folder for the screens read wrong or not at all
    std::uint64_t seed = 20240611;
    std::vector<const GameLanguage*> languages;  // by language and look, when any is named
    bool brightness_sweep = false;
    bool shapes = false;  // other screen shapes and two-monitor desktops
    bool by_language() const { return !languages.empty() || brightness_sweep; }
};

struct NamedLook {
    const char* name;
    gamescreen::Look look;
};
const NamedLook kPlainLook{"plain", {}};
const NamedLook kSweep[] = {{"gamma 0.6", {0.6, 0}},        {"gamma 0.8", {0.8, 0}},
                            {"gamma 1.25", {1.25, 0}},      {"gamma 1.6", {1.6, 0}},
                            {"brightness -25", {1.0, -25}}, {"brightness -12", {1.0, -12}},
                            {"brightness +12", {1.0, 12}},  {"brightness +25", {1.0, 25}}};

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Rng {
    std::uint64_t s;
    std::uint64_t next() { return s = mix(s); }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
};

cv::Mat to_mat(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const cv::Mat view(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                       static_cast<size_t>(bgr.bytesPerLine()));
    return view.clone();
}

double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall-clock and processor milliseconds of a set of calls.
struct Times {
    std::vector<double> wall, cpu;
    void add(double w, double c) {
        wall.push_back(w);
        cpu.push_back(c);
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The recognizer writes its lines to standard output; they go to a scratch
// file, read back after every call (which attempt succeeded), while the
// table goes to the real standard output.
class CapturedStdout {
public:
    CapturedStdout() {
        std::fflush(stdout);
        out_ = fdopen(dup(STDOUT_FILENO), "w");
        char name[] = "/tmp/brimlook-reader-bench-XXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
        dup2(fd_, STDOUT_FILENO);
    }
    ~CapturedStdout() {
        std::fflush(stdout);
        std::fflush(out_);
        dup2(fileno(out_), STDOUT_FILENO);
        std::fclose(out_);
        close(fd_);
    }
    FILE* out() const { return out_; }
    std::string take() {
        std::fflush(stdout);
        std::string text;
        lseek(fd_, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        if (ftruncate(fd_, 0) != 0) text += "\n(scratch file not emptied)";
        lseek(fd_, 0, SEEK_SET);
        return text;
    }

private:
    FILE* out_ = nullptr;
    int fd_ = -1;
};

class Bench {
public:
    explicit Bench(Options options)
        : options_(options),
          items_(gamescreen::load_items(BRIMLOOK_TEST_DATA "/items.json")),
          cache_file_(scratch_.file("price_database.json")),
          store_(LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", cache_file_)),
          screen_(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(20, 20, 20))) {
        std::ifstream in(BRIMLOOK_TEST_DATA "/api-answer.json", std::ios::binary);
        std::stringstream answer;
        answer << in.rdbuf();
        if (!store_->apply_api_answer(answer.str())) throw std::runtime_error("the bundled answer holds no items");
        if (options_.by_language()) {
            // The cache each language's store loads, its names beside it.
            store_->save_database();
            return;  // a recognizer per language
        }
        recognizer_ = std::make_unique<ItemRecognizerV5>(
            screen_, [this](const std::string& text) { return store_->names_item(text); });
        if (!recognizer_->use_tesseract) throw std::runtime_error("Tesseract with English data is needed");
        capture_.take();
    }

    // Every named language under every look, anchored tooltips at 1080p and 1440p.
    void run_by_language() {
        std::vector<const GameLanguage*> languages = options_.languages;
        if (languages.empty()) languages.push_back(&english_language());
        std::vector<NamedLook> looks{kPlainLook};
        if (options_.brightness_sweep) looks.insert(looks.end(), std::begin(kSweep), std::end(kSweep));
        const int rests = options_.quick ? 8 : 60;  // per resolution
        const QSize sizes[] = {kSizes[0], kSizes[1]};
        lang_rows_.assign(languages.size(), std::vector<LangRow>(looks.size()));
        for (std::size_t l = 0; l < languages.size(); ++l) {
            const GameLanguage& language = *languages[l];
            const auto items =
                gamescreen::items_in(language, BRIMLOOK_TEST_DATA "/items.json", BRIMLOOK_TEST_DATA "/locales");
            const QString family = gamescreen::font_family(language);
            if (!gamescreen::font_installed(family))
                throw std::runtime_error("font '" + family.toStdString() + "' missing (scripts/setup installs it)");
            const NameCheck check = name_check(language, items);
            recognizer_ = make_recognizer(check, language);
            // The same rests for every language and look: one seed.
            Rng rng{options_.seed};
            for (int r = 0; r < 2; ++r) {
                const double scale = gamescreen::ui_scale(sizes[r]);
                for (int k = 0; k < 3; ++k) {
                    std::vector<gamescreen::Item> order = items;
                    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[rng.next() % (i + 1)]);
                    const gamescreen::Stash stash(order, sizes[r], rng.next(), 0, family);
                    for (int n = k; n < rests; n += 3) {
                        const auto& piece = stash.pieces()[rng.next() % stash.pieces().size()];
                        const int inset = static_cast<int>(4 * scale);
                        const QPoint at(rng.range(piece.rect.left() + inset, piece.rect.right() - inset),
                                        rng.range(piece.rect.top() + inset, piece.rect.bottom() - inset));
                        const auto tip =
                            stash.tooltip_for(stash.item(piece), at, gamescreen::Placement::Anchored, rng.next());
                        const QImage plain = stash.picture(at, tip);
                        for (std::size_t v = 0; v < looks.size(); ++v)
                            read_in(check, language, looks[v], lang_rows_[l][v], r,
                                    to_mat(gamescreen::with_look(plain, looks[v].look)), at, tip);
                    }
                }
            }
            recognizer_.reset();
            capture_.take();
        }
        print_by_language(languages, looks);
    }

    void run() {
        const int rests = options_.quick ? 8 : 60;  // per resolution, each shown with both placements
        const int synthetic = options_.quick ? 8 : 30;
        const int idle = options_.quick ? 3 : 12;
        const int more_idle = options_.quick ? 1 : options_.idle;  // per stash
        Rng rng{options_.seed};
        for (int r = 0; r < 3; ++r) {
            const QSize size = kSizes[r];
            const double scale = gamescreen::ui_scale(size);
            // Three stashes of shuffled items per resolution, a third of the rests on each.
            for (int k = 0; k < 3; ++k) {
                std::vector<gamescreen::Item> order = items_;
                for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[rng.next() % (i + 1)]);
                const gamescreen::Stash stash(order, size, rng.next());
                for (int n = k; n < rests; n += 3) {
                    const auto& piece = stash.pieces()[rng.next() % stash.pieces().size()];
                    const int inset = static_cast<int>(4 * scale);
                    const QPoint at(rng.range(piece.rect.left() + inset, piece.rect.right() - inset),
                                    rng.range(piece.rect.top() + inset, piece.rect.bottom() - inset));
                    const std::uint64_t jitter = rng.next();
                    for (const Kind kind : {kAnchored, kCentred}) {
                        const auto tip = stash.tooltip_for(
                            stash.item(piece), at,
                            kind == kAnchored ? gamescreen::Placement::Anchored : gamescreen::Placement::Centred,
                            jitter);
                        read(r, kind, stash.picture(at, tip), at, tip.name.toStdString(), tip.rect.width(),
                             static_cast<int>(tip.lines.size()));
                    }
                }
                if (k == 0) {
                    for (int n = 0; n < idle; ++n) {
                        const auto& piece = stash.pieces()[rng.next() % stash.pieces().size()];
                        rest_without_tooltip(r, stash.picture(piece.rect.center(), std::nullopt), piece.rect.center());
                    }
                }
                // More rests over no tooltip, anywhere on an item, drawn apart so that
                // the screens above stay the seed's.
                Rng apart{options_.seed ^ (0x1D1Eull << (8 * (3 * r + k)))};
                for (int n = 0; n < more_idle; ++n) {
                    const auto& piece = stash.pieces()[apart.next() % stash.pieces().size()];
                    const int inset = static_cast<int>(4 * scale);
                    const QPoint at(apart.range(piece.rect.left() + inset, piece.rect.right() - inset),
                                    apart.range(piece.rect.top() + inset, piece.rect.bottom() - inset));
                    rest_without_tooltip(r, stash.picture(at, std::nullopt), at);
                }
            }
            for (int n = 0; n < synthetic; ++n) {
                const auto& item = items_[rng.next() % items_.size()];
                tooltip_render::Style style;
                style.family = n % 2 ? "Liberation Sans" : "DejaVu Sans";
                style.pixel_size = static_cast<int>((13 + n % 4) * scale + 0.5);
                const int x = rng.range(150, size.width() - 700), y = rng.range(100, size.height() - 100);
                const cv::Mat image = tooltip_render::screen_with_tooltip(item.name.toStdString(), x, y, size.width(),
                                                                          size.height(), style);
                read(r, kSynthetic, image, QPoint(x, y), item.name.toStdString(), -1, 1);
            }
        }
        print();
    }

    // Screens of other shapes, then two-monitor desktops, each desktop's game
    // screen read a second time as the only monitor.
    void run_shapes() {
        const int rests = options_.quick ? 8 : 40;  // per size; per layout three quarters of it
        const int idle = options_.quick ? 2 : 6;  // rests over no tooltip, per size
        Rng rng{options_.seed};
        auto rest = [&](const gamescreen::Stash& stash, double scale) {
            const auto& piece = stash.pieces()[rng.next() % stash.pieces().size()];
            const int inset = static_cast<int>(4 * scale);
            return QPoint(rng.range(piece.rect.left() + inset, piece.rect.right() - inset),
                          rng.range(piece.rect.top() + inset, piece.rect.bottom() - inset));
        };
        auto shuffled = [&] {
            std::vector<gamescreen::Item> order = items_;
            for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[rng.next() % (i + 1)]);
            return order;
        };
        std::vector<ShapeRow> sizes, desktops;
        for (const QSize size : kShapes) {
            ShapeRow row;
            row.name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            const double scale = gamescreen::ui_scale(size);
            for (int k = 0; k < 2; ++k) {
                const auto order = shuffled();  // the stash keeps a reference
                const gamescreen::Stash stash(order, size, rng.next());
                for (int n = k; n < rests; n += 2) {
                    const QPoint at = rest(stash, scale);
                    const auto tip = stash.tooltip_for(stash.item(*stash.piece_at(at)), at,
                                                       gamescreen::Placement::Anchored, rng.next());
                    tally(row.desktop, read_at(to_mat(stash.picture(at, tip)), at), tip.name.toStdString(),
                          row.desktop_time);
                }
                for (int n = k; n < idle; n += 2) {
                    const QPoint at = rest(stash, scale);
                    row.idle_read += read_at(to_mat(stash.picture(at, std::nullopt)), at).text.has_value();
                    ++row.idle;
                }
            }
            sizes.push_back(row);
        }
        for (const Layout& layout : kLayouts) {
            ShapeRow row;
            row.name = layout.name;
            const DesktopRect& game = layout.monitors[layout.game_on];
            const QSize size(game.width, game.height);
            const double scale = gamescreen::ui_scale(size);
            const auto order = shuffled();
            const gamescreen::Stash stash(order, size, rng.next());
            std::vector<cv::Mat> shown;
            for (const DesktopRect& m : layout.monitors) {
                const auto other_order = shuffled();
                const gamescreen::Stash other(other_order, QSize(m.width, m.height), rng.next());
                shown.push_back(to_mat(other.picture(other.pieces().front().rect.center(), std::nullopt)));
            }
            for (int n = 0; n < rests * 3 / 4; ++n) {
                const QPoint at = rest(stash, scale);
                const auto tip =
                    stash.tooltip_for(stash.item(*stash.piece_at(at)), at, gamescreen::Placement::Anchored, rng.next());
                shown[layout.game_on] = to_mat(stash.picture(at, tip));
                const std::string truth = tip.name.toStdString();
                tally(row.alone, read_at(shown[layout.game_on], at), truth, row.alone_time);
                const QPoint on_desktop = at + QPoint(game.left, game.top);
                tally(row.desktop,
                      read_at(game_screens::desktop_image(layout.monitors, shown), on_desktop, layout.monitors), truth,
                      row.desktop_time);
            }
            desktops.push_back(row);
        }
        print_shapes(sizes, desktops);
    }

private:
    // What one read gave, with the reader's lines and its wall-clock and
    // processor milliseconds.
    struct Reading {
        std::optional<std::string> text;
        std::optional<FoundBy> step;
        std::string log;
        double ms = 0, cpu = 0;
    };
    struct ShapeRow {
        std::string name;
        Tally desktop, alone;  // alone: the game's monitor as the only one
        Times desktop_time, alone_time;  // reads that found a name
        int idle = 0, idle_read = 0;
    };
    struct Layout {
        const char* name;
        std::vector<DesktopRect> monitors;  // the primary first
        std::size_t game_on;
    };
    inline static const QSize kShapes[] = {{1920, 1080}, {3440, 1440}, {2560, 1080}, {5120, 1440}, {1920, 1200},
                                           {2560, 1600}, {1280, 1024}, {1366, 768},  {1280, 720},  {1600, 900}};
    inline static const Layout kLayouts[] = {
        {"right, larger; game there", {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}, 1},
        {"right, larger; game on primary", {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}, 0},
        {"left, x < 0; game there", {{0, 0, 1920, 1080}, {-2560, 0, 2560, 1440}}, 1},
        {"left, x < 0; game on primary", {{0, 0, 1920, 1080}, {-2560, 0, 2560, 1440}}, 0},
        {"below, 5:4; game there", {{0, 0, 1920, 1080}, {0, 1080, 1280, 1024}}, 1},
        {"right, 21:9 higher; game there", {{0, 0, 1920, 1080}, {1920, -180, 3440, 1440}}, 1},
        {"left, smaller; game there", {{0, 0, 2560, 1440}, {-1920, 180, 1920, 1080}}, 1},
    };

    void tally(Tally& t, const Reading& r, const std::string& truth, Times& times) {
        const Outcome outcome = judge(r.text, truth);
        (outcome == Outcome::Right ? t.right : outcome == Outcome::Wrong ? t.wrong : t.nothing)++;
        if (r.text) times.add(r.ms, r.cpu);
        if (options_.log && outcome != Outcome::Right) std::fprintf(capture_.out(), "%s", r.log.c_str());
    }

    void print_shapes(const std::vector<ShapeRow>& sizes, const std::vector<ShapeRow>& desktops) {
        FILE* out = capture_.out();
        std::fprintf(out, "\nreader accuracy on other shapes (seed %llu%s): anchored tooltips\n",
                     static_cast<unsigned long long>(options_.seed), options_.quick ? ", quick" : "");
        std::fprintf(out, "%-32s %7s %7s %7s %8s %8s %12s %22s\n", "screen", "screens", "right", "wrong", "nothing",
                     "right %", "no tooltip", "read median (n)");
        auto times = [](const Times& t) {
            char text[48];
            std::snprintf(text, sizeof text, "%.1f / %.1f ms (%zu)", median(t.wall), median(t.cpu), t.wall.size());
            return std::string(text);
        };
        for (const ShapeRow& row : sizes) {
            const Tally& t = row.desktop;
            char idle[32];
            std::snprintf(idle, sizeof idle, "%d/%d read", row.idle_read, row.idle);
            std::fprintf(out, "%-32s %7d %7d %7d %8d %7.1f%% %12s %22s\n", row.name.c_str(), t.total(), t.right,
                         t.wrong, t.nothing, 100.0 * t.right / std::max(1, t.total()), idle,
                         times(row.desktop_time).c_str());
        }
        std::fprintf(out, "\ntwo-monitor desktops (primary 1920x1080 unless noted), and the same screens alone\n");
        std::fprintf(out, "%-32s %7s %7s %7s %8s %8s %22s %22s %8s\n", "layout", "screens", "right", "wrong", "nothing",
                     "right %", "desktop read median", "alone read median", "ratio");
        Times all_desktop, all_alone;
        for (const ShapeRow& row : desktops) {
            const Tally& t = row.desktop;
            const double ratio = median(row.desktop_time.wall) / std::max(1e-9, median(row.alone_time.wall));
            std::fprintf(out, "%-32s %7d %7d %7d %8d %7.1f%% %22s %22s %8.3f\n", row.name.c_str(), t.total(), t.right,
                         t.wrong, t.nothing, 100.0 * t.right / std::max(1, t.total()), times(row.desktop_time).c_str(),
                         times(row.alone_time).c_str(), ratio);
            if (row.alone.right != t.right || row.alone.wrong != t.wrong)
                std::fprintf(out, "%-32s alone: right %d, wrong %d, nothing %d\n", "", row.alone.right, row.alone.wrong,
                             row.alone.nothing);
            all_desktop.wall.insert(all_desktop.wall.end(), row.desktop_time.wall.begin(), row.desktop_time.wall.end());
            all_desktop.cpu.insert(all_desktop.cpu.end(), row.desktop_time.cpu.begin(), row.desktop_time.cpu.end());
            all_alone.wall.insert(all_alone.wall.end(), row.alone_time.wall.begin(), row.alone_time.wall.end());
            all_alone.cpu.insert(all_alone.cpu.end(), row.alone_time.cpu.begin(), row.alone_time.cpu.end());
        }
        const double ratio = median(all_desktop.cpu) / std::max(1e-9, median(all_alone.cpu));
        std::fprintf(out, "\nall desktops: read median %s, alone %s; processor time ratio %.3f (<= 1.05) %s\n",
                     times(all_desktop).c_str(), times(all_alone).c_str(), ratio, ratio <= 1.05 ? "met" : "NOT MET");
        std::fflush(out);
    }

    // The store the program holds for a language: the English list and that
    // language's names, the reader's check and the search both through it.
    struct NameCheck {
        std::shared_ptr<LocalPriceDB> store;
        bool names_item(const std::string& text) const { return store->names_item(text); }
        struct Found {
            std::string id, name, shown;  // shown: the name in the language, as the tooltip shows it
        };
        std::optional<Found> find(const std::string& reading) const {
            const ItemRecord found = store->search_item(reading);
            if (found && !found->id.empty() && found->name)
                return Found{found->id, *found->name, store->get_price_info(found).name};
            return std::nullopt;
        }
    };

    // The names come as the price files give them: those of the files'
    // language (Spanish's for Latin-American Spanish), in the names file
    // beside the cache, read back by the store the program loads.
    NameCheck name_check(const GameLanguage& language, const std::vector<gamescreen::Item>& items) {
        NameCheck check;
        if (&language == &english_language()) {
            check.store = std::shared_ptr<LocalPriceDB>(store_.get(), [](LocalPriceDB*) {});
            return check;
        }
        const GameLanguage& files_language = *find_game_language_by_files_code(language.files_code);
        const auto files_items =
            &files_language == &language
                ? items
                : gamescreen::items_in(files_language, BRIMLOOK_TEST_DATA "/items.json", BRIMLOOK_TEST_DATA "/locales");
        LocalNames names;
        names.language = std::string(language.files_code);
        for (const auto& it : files_items)
            names.by_id[it.id.toStdString()] = {it.name.toStdString(), it.short_name.toStdString()};
        write_names_file(names_file(cache_file_, language.files_code), names);
        check.store = LocalPriceDB::load_read_only(cache_file_, language);
        if (!check.store->has_language_names())
            throw std::runtime_error("the store did not take the " + std::string(language.name) + " names");
        return check;
    }

    std::unique_ptr<ItemRecognizerV5> make_recognizer(const NameCheck& check, const GameLanguage& language) {
        auto recognizer = std::make_unique<ItemRecognizerV5>(
            screen_, [&check](const std::string& text) { return check.names_item(text); }, language);
        if (!recognizer->use_tesseract)
            throw std::runtime_error("Tesseract with " + std::string(language.tesseract) + " data is needed");
        capture_.take();
        return recognizer;
    }

    struct LangRow {
        Tally at[2];  // 1080p, 1440p
        Times first_attempt;
        Tally total() const {
            Tally t = at[0];
            t += at[1];
            return t;
        }
    };

    std::string english_name(const gamescreen::Tooltip& tip) const {
        for (const auto& it : items_)
            if (it.id == tip.item_id) return it.name.toStdString();
        return {};
    }

    void read_in(const NameCheck& check, const GameLanguage& language, const NamedLook& look, LangRow& row, int r,
                 const cv::Mat& image, QPoint at, const gamescreen::Tooltip& tip) {
        const auto [reading, step, log, ms, cpu] = read_at(image, at);
        const std::string truth = tip.name.toStdString();
        const auto record = reading ? check.find(*reading) : std::nullopt;
        // Another item than the one shown, which a name of the language may share.
        const bool other_item = record && record->id != tip.item_id.toStdString() && record->name != english_name(tip);
        const std::string found = !other_item                     ? std::string()
                                  : record->shown == record->name ? record->name
                                                                  : record->shown + " (" + record->name + ")";
        // Items of one name (armour inserts) share a price: the name decides, as in the default run.
        Outcome outcome = Outcome::Nothing;
        if (record)
            outcome =
                record->id == tip.item_id.toStdString() || record->shown == truth || record->name == english_name(tip)
                    ? Outcome::Right
                    : Outcome::Wrong;
        Tally& t = row.at[r];
        (outcome == Outcome::Right ? t.right : outcome == Outcome::Wrong ? t.wrong : t.nothing)++;
        t.two_line += tip.lines.size() > 1;
        if (reading && step == kFirstAttempt) row.first_attempt.add(ms, cpu);
        if (options_.log && outcome != Outcome::Right) std::fprintf(capture_.out(), "%s", log.c_str());
        if (!options_.dump.empty() && outcome != Outcome::Right) {
            const std::string file =
                options_.dump + "/miss_" + std::string(language.game_code) + "_" + std::to_string(++dumped_) + ".png";
            cv::imwrite(file, image);
            std::fprintf(capture_.out(), "dumped %s %d %d (%s)\n", file.c_str(), at.x(), at.y(), truth.c_str());
        }
        if (options_.verbose) {
            static const char* const names[] = {"right", "wrong", "nothing"};
            std::fprintf(capture_.out(), "%-5s %-14s %dp %-7s box %4d  %s  read %s%s  (%s) %.0f ms\n",
                         std::string(language.game_code).c_str(), look.name, r ? 1440 : 1080,
                         names[static_cast<int>(outcome)], tip.rect.width(), truth.c_str(),
                         reading ? ("'" + *reading + "'").c_str() : "-", other_item ? (" = " + found).c_str() : "",
                         step_text(step).c_str(), ms);
            std::fflush(capture_.out());
        }
    }

    void print_by_language(const std::vector<const GameLanguage*>& languages, const std::vector<NamedLook>& looks) {
        FILE* out = capture_.out();
        std::fprintf(out,
                     "\nreader accuracy by language and look (seed %llu%s): anchored tooltips, %d rests at 1080p "
                     "and %d at 1440p per row\n",
                     static_cast<unsigned long long>(options_.seed), options_.quick ? ", quick" : "",
                     options_.quick ? 8 : 60, options_.quick ? 8 : 60);
        std::fprintf(out, "%-8s %-15s %7s %7s %7s %8s %8s %8s %11s %11s %26s\n", "language", "look", "screens", "right",
                     "wrong", "nothing", "right %", "wrong %", "1080p right", "1440p right",
                     "first-attempt median (n)");
        auto line = [&](const std::string& language, const std::string& look, const Tally& a, const Tally& b,
                        const Times* first) {
            Tally t = a;
            t += b;
            const double n = t.total() ? t.total() : 1;
            char times[48] = "";
            if (first)
                std::snprintf(times, sizeof times, "%.1f / %.1f ms (%zu)", median(first->wall), median(first->cpu),
                              first->wall.size());
            std::fprintf(out, "%-8s %-15s %7d %7d %7d %8d %7.1f%% %7.1f%% %5d/%-5d %5d/%-5d %26s\n", language.c_str(),
                         look.c_str(), t.total(), t.right, t.wrong, t.nothing, 100.0 * t.right / n, 100.0 * t.wrong / n,
                         a.right, a.total(), b.right, b.total(), times);
        };
        auto merged = [](Times& into, const Times& from) {
            into.wall.insert(into.wall.end(), from.wall.begin(), from.wall.end());
            into.cpu.insert(into.cpu.end(), from.cpu.begin(), from.cpu.end());
        };
        std::vector<LangRow> by_look(looks.size());
        LangRow everything;
        for (std::size_t l = 0; l < languages.size(); ++l) {
            LangRow language_total;
            for (std::size_t v = 0; v < looks.size(); ++v) {
                const LangRow& row = lang_rows_[l][v];
                line(std::string(languages[l]->game_code), looks[v].name, row.at[0], row.at[1], &row.first_attempt);
                for (int r = 0; r < 2; ++r) {
                    language_total.at[r] += row.at[r];
                    by_look[v].at[r] += row.at[r];
                    everything.at[r] += row.at[r];
                }
                merged(language_total.first_attempt, row.first_attempt);
                merged(by_look[v].first_attempt, row.first_attempt);
                merged(everything.first_attempt, row.first_attempt);
            }
            if (looks.size() > 1)
                line(std::string(languages[l]->game_code), "all", language_total.at[0], language_total.at[1],
                     &language_total.first_attempt);
        }
        if (languages.size() > 1)
            for (std::size_t v = 0; v < looks.size(); ++v)
                line("all", looks[v].name, by_look[v].at[0], by_look[v].at[1], &by_look[v].first_attempt);
        line("all", "all", everything.at[0], everything.at[1], &everything.first_attempt);
        std::fprintf(out,
                     "(right: the name check's search finds the item shown, by its name in the language; times "
                     "wall-clock / processor)\n");
        std::fflush(out);
    }

    // One read of the image as the desktop of those monitors (none: one of
    // its size) at a pointer in desktop pixels (struct Reading).
    Reading read_at(const cv::Mat& image, QPoint at, const std::vector<DesktopRect>& layout = {}) {
        screen_.set_layout({});
        screen_.set_image(image);
        screen_.set_layout(layout);
        if (recognizer_->get_screen_height() != image.rows || !layout.empty()) {
            recognizer_->detect_screen_resolution();
            capture_.take();
        }
        Reading r;
        const auto start = Clock::now();
        const double cpu_start = thread_ms();
        r.text = recognizer_->recognize_item_at_position(at.x(), at.y());
        r.cpu = thread_ms() - cpu_start;
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        r.step = recognizer_->last_step();
        r.log = capture_.take();
        return r;
    }

    // The store's item for a reading against the name shown (items of one
    // name, armour inserts, share a price: the name decides).
    Outcome judge(const std::optional<std::string>& reading, const std::string& truth,
                  std::string* found_name = nullptr) {
        if (!reading) return Outcome::Nothing;
        const ItemRecord found = store_->search_item(*reading);
        if (!found || !found->name) return Outcome::Nothing;
        const std::string name = *found->name;
        if (found_name) *found_name = name;
        return name == truth ? Outcome::Right : Outcome::Wrong;
    }

    void read(int r, Kind kind, const QImage& picture, QPoint at, const std::string& truth, int box_width, int lines) {
        read(r, kind, to_mat(picture), at, truth, box_width, lines);
    }

    void read(int r, Kind kind, const cv::Mat& image, QPoint at, const std::string& truth, int box_width, int lines) {
        const auto [reading, step, log, ms, cpu] = read_at(image, at);
        std::string found_name;
        const Outcome outcome = judge(reading, truth, &found_name);
        Tally& t = tallies_[r][kind];
        (outcome == Outcome::Right ? t.right : outcome == Outcome::Wrong ? t.wrong : t.nothing)++;
        if (box_width >= 0 && box_width < 100) {
            ++t.narrow;
            t.narrow_right += outcome == Outcome::Right;
        }
        t.two_line += lines > 1;
        if (reading && step == kFirstAttempt) first_attempt_[r].add(ms, cpu);
        if (reading) read_[r].add(ms, cpu);
        if (outcome == Outcome::Right) ++steps_[r][counted_as(step)];
        if (options_.log && outcome != Outcome::Right) std::fprintf(capture_.out(), "%s", log.c_str());
        if (!options_.dump.empty() && outcome != Outcome::Right) {
            const std::string file = options_.dump + "/miss_" + std::to_string(++dumped_) + ".png";
            cv::imwrite(file, image);
            std::fprintf(capture_.out(), "dumped %s %d %d (%s)\n", file.c_str(), at.x(), at.y(), truth.c_str());
        }
        if (options_.verbose) {
            static const char* const names[] = {"right", "wrong", "nothing"};
            std::fprintf(capture_.out(), "%dx%d %-9s %-7s box %4d  %-50s read %s%s  (%s) %.0f ms\n", kSizes[r].width(),
                         kSizes[r].height(), kKindNames[kind], names[static_cast<int>(outcome)], box_width,
                         truth.c_str(), reading ? ("'" + *reading + "'").c_str() : "-",
                         outcome == Outcome::Wrong ? (" = " + found_name).c_str() : "", step_text(step).c_str(), ms);
            std::fflush(capture_.out());
        }
    }

    void rest_without_tooltip(int r, const QImage& picture, QPoint at) {
        const auto [reading, step, log, ms, cpu] = read_at(to_mat(picture), at);
        idle_[r].add(ms, cpu);
        idle_read_[r] += reading.has_value();
        if (options_.log && (reading || idle_[r].wall.back() > 150))
            std::fprintf(capture_.out(), "no tooltip at (%d, %d), read %s in %.0f ms:\n%s", at.x(), at.y(),
                         reading ? ("'" + *reading + "'").c_str() : "nothing", idle_[r].wall.back(), log.c_str());
    }

    void print() {
        FILE* out = capture_.out();
        std::fprintf(out, "\nreader accuracy (seed %llu%s)\n", static_cast<unsigned long long>(options_.seed),
                     options_.quick ? ", quick" : "");
        std::fprintf(out, "%-10s %-10s %7s %7s %7s %8s %8s %8s %12s\n", "screen", "kind", "screens", "right", "wrong",
                     "nothing", "right %", "wrong %", "narrow right");
        Tally all[kKinds];
        for (int r = 0; r < 3; ++r) {
            Tally game, total;
            for (int k = 0; k < kKinds; ++k) {
                const Tally& t = tallies_[r][k];
                all[k] += t;
                total += t;
                if (k != kSynthetic) game += t;
                row(out, std::to_string(kSizes[r].height()) + "p", kKindNames[k], t);
            }
            Tally idle;
            idle.wrong = idle_read_[r];
            idle.nothing = static_cast<int>(idle_[r].wall.size()) - idle_read_[r];
            row(out, std::to_string(kSizes[r].height()) + "p", "no tooltip", idle);
            row(out, std::to_string(kSizes[r].height()) + "p", "game-like", game);
            row(out, std::to_string(kSizes[r].height()) + "p", "all", total);
        }
        Tally everything;
        for (int k = 0; k < kKinds; ++k) {
            row(out, "all", kKindNames[k], all[k]);
            everything += all[k];
        }
        row(out, "all", "all", everything);
        std::fprintf(
            out, "(narrow: boxes under 100 px wide, right of all such; no tooltip: a name read is a wrong price)\n");

        std::fprintf(out, "\nsteps that found the right names:\n");
        for (int r = 0; r < 3; ++r) {
            std::fprintf(out, "%dp:", kSizes[r].height());
            for (const auto& [step, n] : steps_[r]) std::fprintf(out, "  %s %d", step.c_str(), n);
            std::fprintf(out, "\n");
        }

        std::fprintf(out, "\ntimes in ms, wall-clock / processor:\n");
        std::fprintf(out, "%-6s %26s %26s %34s\n", "screen", "first-attempt read median", "any read median",
                     "no tooltip median, longest");
        for (int r = 0; r < 3; ++r) {
            auto pair = [](const std::vector<double>& a, const std::vector<double>& b) {
                char text[48];
                std::snprintf(text, sizeof text, "%.1f / %.1f", median(a), median(b));
                return std::string(text);
            };
            auto longest = [](const std::vector<double>& v) {
                return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
            };
            char idle[64];
            std::snprintf(idle, sizeof idle, "%s, %.1f / %.1f", pair(idle_[r].wall, idle_[r].cpu).c_str(),
                          longest(idle_[r].wall), longest(idle_[r].cpu));
            std::fprintf(out, "%-6s %19s (%3zu) %19s (%3zu) %28s (%zu)\n",
                         (std::to_string(kSizes[r].height()) + "p").c_str(),
                         pair(first_attempt_[r].wall, first_attempt_[r].cpu).c_str(), first_attempt_[r].wall.size(),
                         pair(read_[r].wall, read_[r].cpu).c_str(), read_[r].wall.size(), idle, idle_[r].wall.size());
        }

        // The targets, wall-clock.
        std::fprintf(out, "\ntargets:\n");
        for (int r = 0; r < 3; ++r) {
            Tally total;
            for (int k = 0; k < kKinds; ++k) total += tallies_[r][k];
            const double n = total.total() ? total.total() : 1;
            const double right = 100.0 * total.right / n;
            const double wrong = 100.0 * (total.wrong + idle_read_[r]) / (n + idle_[r].wall.size());
            std::fprintf(out, "%dp: right %.1f%% (>= 97) %s, wrong %.2f%% (<= 0.3, rests over no tooltip counted) %s",
                         kSizes[r].height(), right, right >= 97 ? "met" : "NOT MET", wrong,
                         wrong <= 0.3 ? "met" : "NOT MET");
            const double first = median(first_attempt_[r].wall);
            if (r == 0)
                std::fprintf(out, ", first-attempt median %.1f ms (<= 40) %s", first, first <= 40 ? "met" : "NOT MET");
            if (r == 2) {
                const double longest =
                    idle_[r].wall.empty() ? 0.0 : *std::max_element(idle_[r].wall.begin(), idle_[r].wall.end());
                std::fprintf(
                    out, ", first-attempt median %.1f ms (<= 80) %s, longest rest over no tooltip %.1f ms (<= 300) %s",
                    first, first <= 80 ? "met" : "NOT MET", longest, longest <= 300 ? "met" : "NOT MET");
            }
            std::fprintf(out, "\n");
        }
        std::fflush(out);
    }

    static void row(FILE* out, const std::string& screen, const char* kind, const Tally& t) {
        char narrow[32] = "-";
        if (t.narrow) std::snprintf(narrow, sizeof narrow, "%d/%d", t.narrow_right, t.narrow);
        const double n = t.total() ? t.total() : 1;
        std::fprintf(out, "%-10s %-10s %7d %7d %7d %8d %7.1f%% %7.1f%% %12s\n", screen.c_str(), kind, t.total(),
                     t.right, t.wrong, t.nothing, 100.0 * t.right / n, 100.0 * t.wrong / n, narrow);
    }

    Options options_;
    CapturedStdout capture_;
    std::vector<std::vector<LangRow>> lang_rows_;
    std::vector<gamescreen::Item> items_;
    ScratchDir scratch_;  // the cache and the names files
    std::string cache_file_;
    std::unique_ptr<LocalPriceDB> store_;
    platform::ImageScreen screen_;
    std::unique_ptr<ItemRecognizerV5> recognizer_;
    Tally tallies_[3][kKinds];
    Times first_attempt_[3], read_[3], idle_[3];
    std::map<std::string, int> steps_[3];
    int idle_read_[3] = {};
    int dumped_ = 0;
};

int usage() {
    std::fprintf(
        stderr,
        "usage: reader_accuracy [--quick] [--seed N] [--idle N] [--verbose] [--log] [--dump DIR]\n"
        "                       [--lang CODE]... [--langs all|CODE,CODE...] [--brightness-sweep] [--shapes]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            options.quick = true;
        } else if (!std::strcmp(argv[i], "--verbose")) {
            options.verbose = true;
        } else if (!std::strcmp(argv[i], "--log")) {
            options.log = true;
        } else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc) {
            options.idle = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) {
            options.dump = argv[++i];
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--lang") && i + 1 < argc) {
            const GameLanguage* language = find_game_language(argv[++i]);
            if (!language) return usage();
            options.languages.push_back(language);
        } else if (!std::strcmp(argv[i], "--langs") && i + 1 < argc) {
            const std::string list = argv[++i];
            if (list == "all") {
                for (const auto& language : game_languages()) options.languages.push_back(&language);
                continue;
            }
            std::stringstream codes(list);
            for (std::string code; std::getline(codes, code, ',');) {
                const GameLanguage* language = find_game_language(code);
                if (!language) return usage();
                options.languages.push_back(language);
            }
        } else if (!std::strcmp(argv[i], "--brightness-sweep")) {
            options.brightness_sweep = true;
        } else if (!std::strcmp(argv[i], "--shapes")) {
            options.shapes = true;
        } else {
            return usage();
        }
    }
    gamescreen::ensure_gui_app();
    if (!gamescreen::game_font_installed()) {
        std::fprintf(stderr, "reader_accuracy: font '%s' missing (scripts/setup installs it)\n",
                     gamescreen::kFontFamily);
        return 1;
    }
    try {
        Bench bench(options);
        if (options.by_language())
            bench.run_by_language();
        else if (options.shapes)
            bench.run_shapes();
        else
            bench.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reader_accuracy: %s\n", e.what());
        return 1;
    }
    return 0;
}
