// How well the tooltip reader does on screens like the game's: the real
// ItemRecognizerV5 with real Tesseract on an image-file screen, the real
// price store (built from tests/data/api-answer.json) checking and finding
// what it reads. Screens at 1920x1080, 2560x1440 and 3840x2160:
//   anchored, centred  the game's stash (tools/gamescreen), a rest on a random
//                      item, its tooltip placed by that rule;
//   synthetic          the old test screen (tests/support/tooltip_render.h):
//                      mid-grey background, no frame, DejaVu or Liberation Sans
//                      at 13-16 px times the scale, centred where the reader looks.
// Per resolution and kind: right (the store's search on the reading finds the
// item shown), wrong item (it finds another), nothing (no reading, or one the
// store does not know). Then the median time of a read that succeeds on the
// first attempt, and of a rest over no tooltip at all.
//
// usage: reader_accuracy [--quick] [--seed N] [--verbose]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "game_screen.h"
#include "platform/image/image_screen.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "tooltip_render.h"

namespace {

using Clock = std::chrono::steady_clock;

const QSize kSizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}};
enum Kind { kAnchored, kCentred, kSynthetic, kKinds };
const char* const kKindNames[] = {"anchored", "centred", "synthetic"};

enum class Outcome { Right, Wrong, Nothing };

struct Tally {
    int right = 0, wrong = 0, nothing = 0;
    int narrow = 0, narrow_right = 0;  // boxes under 100 px wide
    int two_line = 0;
    int total() const { return right + wrong + nothing; }
};

struct Options {
    bool quick = false;
    bool verbose = false;
    std::uint64_t seed = 20240611;
};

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
          store_(LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", "/nonexistent/brimlook-bench.json")),
          screen_(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(20, 20, 20))) {
        std::ifstream in(BRIMLOOK_TEST_DATA "/api-answer.json", std::ios::binary);
        std::stringstream answer;
        answer << in.rdbuf();
        if (!store_->apply_api_answer(answer.str())) throw std::runtime_error("the bundled answer holds no items");
        recognizer_ = std::make_unique<ItemRecognizerV5>(
            screen_, [this](const std::string& text) { return store_->names_item(text); });
        if (!recognizer_->use_tesseract) throw std::runtime_error("Tesseract with English data is needed");
        capture_.take();
    }

    void run() {
        const int rests = options_.quick ? 8 : 60;  // per resolution, each shown with both placements
        const int synthetic = options_.quick ? 8 : 30;
        const int idle = options_.quick ? 3 : 12;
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

private:
    void show(const cv::Mat& image) {
        screen_.set_image(image);
        if (recognizer_->get_screen_height() != image.rows) {
            recognizer_->detect_screen_resolution();
            capture_.take();
        }
    }

    void read(int r, Kind kind, const QImage& picture, QPoint at, const std::string& truth, int box_width, int lines) {
        read(r, kind, to_mat(picture), at, truth, box_width, lines);
    }

    void read(int r, Kind kind, const cv::Mat& image, QPoint at, const std::string& truth, int box_width, int lines) {
        show(image);
        const auto start = Clock::now();
        const auto reading = recognizer_->recognize_item_at_position(at.x(), at.y());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::string log = capture_.take();

        Outcome outcome = Outcome::Nothing;
        std::string found_name;
        if (reading) {
            if (const ItemRecord found = store_->search_item(*reading);
                found && found->IsObject() && found->HasMember("name") && (*found)["name"].IsString()) {
                found_name = (*found)["name"].GetString();
                outcome = found_name == truth ? Outcome::Right : Outcome::Wrong;
            }
        }
        Tally& t = tallies_[r][kind];
        (outcome == Outcome::Right ? t.right : outcome == Outcome::Wrong ? t.wrong : t.nothing)++;
        if (box_width >= 0 && box_width < 100) {
            ++t.narrow;
            t.narrow_right += outcome == Outcome::Right;
        }
        t.two_line += lines > 1;
        if (reading && log.find("' (attempt 1)") != std::string::npos &&
            log.find("Valid item recognized") != std::string::npos)
            first_attempt_ms_[r].push_back(ms);
        if (options_.verbose) {
            static const char* const names[] = {"right", "wrong", "nothing"};
            std::fprintf(capture_.out(), "%dx%d %-9s %-7s box %4d  %-50s read %s%s  %.0f ms\n", kSizes[r].width(),
                         kSizes[r].height(), kKindNames[kind], names[static_cast<int>(outcome)], box_width,
                         truth.c_str(), reading ? ("'" + *reading + "'").c_str() : "-",
                         outcome == Outcome::Wrong ? (" = " + found_name).c_str() : "", ms);
            std::fflush(capture_.out());
        }
    }

    void rest_without_tooltip(int r, const QImage& picture, QPoint at) {
        show(to_mat(picture));
        const auto start = Clock::now();
        const auto reading = recognizer_->recognize_item_at_position(at.x(), at.y());
        idle_ms_[r].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        idle_read_[r] += reading.has_value();
        capture_.take();
    }

    void print() {
        FILE* out = capture_.out();
        std::fprintf(out, "\nreader accuracy (seed %llu%s)\n", static_cast<unsigned long long>(options_.seed),
                     options_.quick ? ", quick" : "");
        std::fprintf(out, "%-10s %-10s %7s %7s %7s %8s %8s %12s\n", "screen", "kind", "screens", "right", "wrong",
                     "nothing", "right %", "narrow right");
        Tally all[kKinds];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < kKinds; ++k) {
                const Tally& t = tallies_[r][k];
                all[k].right += t.right;
                all[k].wrong += t.wrong;
                all[k].nothing += t.nothing;
                all[k].narrow += t.narrow;
                all[k].narrow_right += t.narrow_right;
                row(out, std::to_string(kSizes[r].height()) + "p", k, t);
            }
        for (int k = 0; k < kKinds; ++k) row(out, "all", k, all[k]);
        std::fprintf(out, "(narrow: boxes under 100 px wide, right of all such)\n\n");
        for (int r = 0; r < 3; ++r)
            std::fprintf(out,
                         "%dp: first-attempt read median %.1f ms (%zu reads); rest over no tooltip median %.1f ms, "
                         "longest %.1f ms (%zu rests, %d read as a name)\n",
                         kSizes[r].height(), median(first_attempt_ms_[r]), first_attempt_ms_[r].size(),
                         median(idle_ms_[r]),
                         idle_ms_[r].empty() ? 0.0 : *std::max_element(idle_ms_[r].begin(), idle_ms_[r].end()),
                         idle_ms_[r].size(), idle_read_[r]);
        std::fflush(out);
    }

    static void row(FILE* out, const std::string& screen, int kind, const Tally& t) {
        char narrow[32] = "-";
        if (t.narrow) std::snprintf(narrow, sizeof narrow, "%d/%d", t.narrow_right, t.narrow);
        std::fprintf(out, "%-10s %-10s %7d %7d %7d %8d %7.0f%% %12s\n", screen.c_str(), kKindNames[kind], t.total(),
                     t.right, t.wrong, t.nothing, t.total() ? 100.0 * t.right / t.total() : 0.0, narrow);
    }

    Options options_;
    CapturedStdout capture_;
    std::vector<gamescreen::Item> items_;
    std::unique_ptr<LocalPriceDB> store_;
    platform::ImageScreen screen_;
    std::unique_ptr<ItemRecognizerV5> recognizer_;
    Tally tallies_[3][kKinds];
    std::vector<double> first_attempt_ms_[3], idle_ms_[3];
    int idle_read_[3] = {};
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            options.quick = true;
        } else if (!std::strcmp(argv[i], "--verbose")) {
            options.verbose = true;
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: reader_accuracy [--quick] [--seed N] [--verbose]\n");
            return 2;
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
        bench.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reader_accuracy: %s\n", e.what());
        return 1;
    }
    return 0;
}
