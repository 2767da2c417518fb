// One recognize_item_at_position on a 1920x1080 screen whose first attempt
// reads the name, with English data and with two languages' (rus+eng, a
// Russian name that mixes in Latin), against reading the same crop by
// starting the tesseract command-line program once per read.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/game_language.h"
#include "game_screens.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/read_step.h"
#include "tooltip_render.h"

// Each benchmark times single calls with its own steady clock and appends the milliseconds to
// vectors shared across the file. The English reader and the command-line run draw on one Setup,
// so both work from the same rendered tooltip, while the two-language run builds a screen of its
// own. Once the library has run the benchmarks, main turns the vectors into medians and ratios. A
// benchmark that was filtered out or skipped leaves its vector empty, and the lines that depend on
// it are not printed.
extern char** environ;

namespace {

// The pointer position in screen pixels, used both to render the tooltip and to read it, so the
// two must stay the same.
constexpr int kX = 860, kY = 520;
const char* const kName = "M700 Magpul Pro 700 chassis";
const char* const kRussianName = "Шоколадный батончик Slickers";  // as long as the English name

// The application object must exist before anything is rendered. The recognizer works on the
// screen it is given by reference, so screen is declared first and destroyed last.
struct Setup {
    Setup() {
        tooltip_render::ensure_gui_app();
        screen = std::make_unique<platform::ImageScreen>(tooltip_render::screen_with_tooltip(kName, kX, kY));
        recognizer = std::make_unique<ItemRecognizerV5>(*screen);
        // The crop the first attempt reads, prepared as for Tesseract.
        const auto capture = recognizer->capture_screen_region(kX - 100, kY - 60, 600, 80);
        crop = *recognizer->find_black_tooltip_box(*capture);
        cv::Mat enlarged, grey, even;
        // Doubles each side, so a 300x30 crop becomes 600x60. Grey conversion has to come before
        // the contrast and Otsu steps, which take a single channel; Otsu picks the threshold
        // itself, so the 0 passed below is ignored.
        cv::resize(crop, enlarged, cv::Size(crop.cols * 2, crop.rows * 2), 0, 0, cv::INTER_CUBIC);
        cv::cvtColor(enlarged, grey, cv::COLOR_BGR2GRAY);
        cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, even);
        cv::threshold(even, prepared, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    }
    std::unique_ptr<platform::ImageScreen> screen;
    std::unique_ptr<ItemRecognizerV5> recognizer;
    cv::Mat crop, prepared;
};

Setup& setup() {
    // Built on the first call and then kept, so no timed section pays for rendering or for
    // starting the recognizer.
    static Setup s;
    return s;
}

// In command_ms, index 0 holds runs with the environment as it is and index 1 those limited to one
// thread.
std::vector<double> recognize_ms, russian_ms, command_ms[2];

// The game's stash at 1080p with the Russian name's tooltip where the reader looks.
struct RussianSetup {
    RussianSetup() {
        const auto& items = game_screens::items();
        const gamescreen::Stash stash(items, game_screens::k1080, 7);
        // Multiplies before dividing to stay in whole cells: with 10 columns, 10 * 35 / 100 gives
        // column 3.
        pointer = stash.cell_rect(stash.columns() * 35 / 100, stash.rows() * 45 / 100).center();
        const gamescreen::Item item{"bench", QString::fromUtf8(kRussianName), ""};
        // The jitter seed comes from the pointer alone, so every run draws the same picture.
        const auto tip = gamescreen::tooltip_for(item, pointer, gamescreen::Placement::Centred, game_screens::k1080,
                                                 gamescreen::pointer_jitter_seed(pointer));
        screen = std::make_unique<platform::ImageScreen>(game_screens::to_mat(stash.picture(pointer, tip)));
        recognizer = std::make_unique<ItemRecognizerV5>(*screen, nullptr, *find_game_language("ru"));
    }
    QPoint pointer;
    std::unique_ptr<platform::ImageScreen> screen;
    std::unique_ptr<ItemRecognizerV5> recognizer;
};

// Sorts its own copy, leaving the caller's samples in order. An even count gives the upper of the
// two middle values: 10, 20, 30, 40 gives 30. Empty input gives 0, which main takes as "not
// measured".
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RecognizeFirstAttempt(benchmark::State& state) {
    auto& s = setup();
    // An untimed read first, so a wrong reading is never timed and one-off start-up work stays out
    // of the samples.
    const auto check = s.recognizer->recognize_item_at_position(kX, kY);
    if (!check || *check != kName) {
        state.SkipWithError("the rendered name is not read on the first attempt");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto name = s.recognizer->recognize_item_at_position(kX, kY);
        recognize_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(name);
    }
}

void BM_RecognizeFirstAttemptTwoLanguages(benchmark::State& state) {
    static RussianSetup s;
    const int x = s.pointer.x(), y = s.pointer.y();
    const auto check = s.recognizer->recognize_item_at_position(x, y);
    // The right name alone is not enough: a later step could also find it, after more work, and
    // the figure would no longer be that of a first attempt.
    if (!check || *check != kRussianName ||
        s.recognizer->last_step() != FoundBy{.step = ReadStep::DarkBox, .attempt = 1}) {
        state.SkipWithError(("the Russian name is not read on the first attempt: " + check.value_or("nothing") + " (" +
                             step_text(s.recognizer->last_step()) + ")")
                                .c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto name = s.recognizer->recognize_item_at_position(x, y);
        russian_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(name);
    }
}

// The same crop, prepared the same way, written to a file and read by a new
// tesseract process, as a small tool driving the program would do.
// Argument 1: the process limited to one OpenMP thread (OMP_THREAD_LIMIT=1).
void BM_TesseractCommandLine(benchmark::State& state) {
    auto& s = setup();
    const bool one_thread = state.range(0) == 1;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    if (one_thread) env_text.emplace_back("OMP_THREAD_LIMIT=1");
    // The pointers are taken only once env_text is complete, because growing that vector can move
    // its strings and leave earlier pointers dangling. The list must end with a null pointer.
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    // The process id keeps benchmarks running at the same time from overwriting each other's
    // image.
    const std::string image = "/tmp/brimlook_bench_crop_" + std::to_string(getpid()) + ".png";
    for (auto _ : state) {
        // The clock starts before the image is written, so the figure covers the file, the process
        // start, the read and the exit.
        const auto start = std::chrono::steady_clock::now();
        cv::imwrite(image, s.prepared);
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"tesseract", image.c_str(), "stdout", "--oem", "3", "--psm", "6", nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "tesseract", &actions, nullptr, const_cast<char**>(argv), env.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end before reading, or the loop below would never see end
        // of file.
        close(out[1]);
        std::string text;
        char buffer[512];
        // Drained before waitpid: a child blocked on a full pipe would never exit.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        // Tested only after the pipe is closed, so both ends are released on failure too; there is
        // then no child to wait for.
        if (spawned != 0) {
            state.SkipWithError("cannot start tesseract");
            break;
        }
        waitpid(pid, nullptr, 0);
        command_ms[one_thread].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(text);
    }
    std::remove(image.c_str());
}

// Single calls, repeated: the median of the repetitions is the figure.
BENCHMARK(BM_RecognizeFirstAttempt)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognizeFirstAttemptTwoLanguages)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// Each argument gives 15 samples, so main's median is the eighth smallest.
BENCHMARK(BM_TesseractCommandLine)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Replaces the library's stock main because the medians and ratios compare separate benchmarks and
// can only be worked out after all have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = median(recognize_ms);
    const double command = median(command_ms[0]), command_one = median(command_ms[1]);
    if (ours > 0) std::printf("median recognize_item_at_position: %.1f ms (target <= 60 ms)\n", ours);
    const double russian = median(russian_ms);
    if (russian > 0) std::printf("median with rus+eng data: %.1f ms (target <= 60 ms)\n", russian);
    // Both medians must be above zero, which also keeps the division valid: 300 ms against 50 ms
    // prints 6.0x.
    if (ours > 0 && command > 0)
        std::printf("tesseract command per read: %.1f ms, ratio %.1fx (target >= 5x)\n", command, command / ours);
    if (ours > 0 && command_one > 0)
        std::printf("tesseract command with OMP_THREAD_LIMIT=1: %.1f ms, ratio %.1fx\n", command_one,
                    command_one / ours);
    // The targets are only printed; missing one does not change the exit code.
    return 0;
}
