// How the recognizer chooses and uses its OCR engines, with engines handed in:
// the selection order and its lines, and engine failures reported by the
// reader.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "console_lines.h"
#include "platform/image/image_screen.h"
#include "reading/image_recognition_v5_ocr.h"
#include "system_ocr_double.h"

namespace {

// A reader that answers with fixed text or fails.
struct FakeEngine : OcrEngine {
    // Left unset, it makes a read succeed with no text.
    std::optional<std::string> text;
    std::string failure;
    int reads = 0;
    // Counts the call before it may throw, so failed reads show up in reads too. A non-empty
    // failure takes precedence over text.
    std::optional<std::string> read_text(const cv::Mat&) override {
        ++reads;
        if (!failure.empty()) throw std::runtime_error(failure);
        return text;
    }
};

// A recognizer together with the console lines printed while it was being constructed.
struct Made {
    std::vector<std::string> lines;
    std::unique_ptr<ItemRecognizerV5> recognizer;
};

class EngineTest : public ::testing::Test {
protected:
    // The recognizer is built on a reference to this screen. As a fixture member it outlives the
    // Made objects, which are locals of the test bodies.
    platform::ImageScreen screen{cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(90, 90, 90))};

    // Captures the console only around the constructor, so lines holds the two screen lines
    // followed by those of the engine selection.
    Made make(OcrEngines engines) {
        capture_console();
        Made m;
        m.recognizer = std::make_unique<ItemRecognizerV5>(screen, nullptr, std::move(engines));
        m.lines = lines_of(captured_console());
        return m;
    }
};

// Builds a pair of engine factories. The Windows one yields a fake system engine with the given
// lines, and the Tesseract one records in *tesseract_asked that it was called. That flag must
// outlive the returned factories, which keep only its address.
OcrEngines windows_answering(std::vector<std::string> lines, bool* tesseract_asked,
                             std::vector<std::vector<unsigned char>>* seen = nullptr) {
    OcrEngines e;
    // The lines are captured by value at both levels, since the factories run after this function
    // has returned.
    e.windows = [lines, seen] {
        return std::make_unique<WindowsOCR>([lines, seen] {
            auto ocr = std::make_unique<FakeSystemOcr>();
            ocr->lines = lines;
            ocr->seen = seen;
            return ocr;
        });
    };
    e.tesseract = [tesseract_asked]() -> std::unique_ptr<OcrEngine> {
        *tesseract_asked = true;
        return std::make_unique<FakeEngine>();
    };
    return e;
}

TEST_F(EngineTest, SelectionOrderAndItsLines) {
    const std::vector<std::string> screen_lines = {"[INFO] Screen Resolution: 1920x1080", "[INFO] Game Scale: 1.00x"};
    struct Case {
        const char* label;
        // Takes the flag as an argument so that each case can be built around a fresh one inside
        // the loop.
        std::function<OcrEngines(bool*)> engines;
        // A * in a line stands for any text between its fixed start and end.
        std::vector<std::string> lines;  // after the screen lines
        bool windows, tesseract, tesseract_asked;
    } cases[] = {
        {"Windows OCR works: Tesseract is never looked for",
         [](bool* asked) { return windows_answering({"x"}, asked); },
         {"[INFO] Windows OCR initialized (en-US)", "[INFO] Windows OCR loaded"},
         true,
         false,
         false},
        {"no en-US engine: what to install, the warning once, then Tesseract",
         [](bool* asked) {
             OcrEngines e = windows_answering({}, asked);
             // A null system engine stands for a missing en-US engine. The wrapper itself is still
             // made, so selection fails at its initialization.
             e.windows = [] { return std::make_unique<WindowsOCR>([] { return nullptr; }); };
             return e;
         },
         {"[INFO] Install: * Language.OCR~~~en-US~0.0.1.0)", "[WARNING] Windows OCR could not be initialized",
          "[INFO] Tesseract OCR is being used"},
         false,
         true,
         true},
        {"no runtime: its two lines, the warning, then Tesseract",
         [](bool* asked) {
             OcrEngines e = windows_answering({}, asked);
             e.windows = [] {
                 // The return type is spelled out because a lambda that only throws would
                 // otherwise return void and not fit the factory. The exception comes from inside
                 // the wrapper's own factory, which is why the install hint and the warning are
                 // expected here.
                 return std::make_unique<WindowsOCR>([]() -> std::unique_ptr<platform::SystemOcr> {
                     throw std::runtime_error("class not registered");
                 });
             };
             return e;
         },
         {"[ERROR] Windows OCR not available: class not registered", "[INFO] Install: *",
          "[WARNING] Windows OCR could not be initialized", "[INFO] Tesseract OCR is being used"},
         false,
         true,
         true},
        {"making the wrapper fails outright",
         [](bool* asked) {
             OcrEngines e = windows_answering({}, asked);
             // Here no wrapper comes into being at all, so a single INFO line takes the place of
             // the error, the install hint and the warning.
             e.windows = []() -> std::unique_ptr<WindowsOCR> { throw std::runtime_error("no runtime"); };
             return e;
         },
         {"[INFO] Windows OCR not available: no runtime", "[INFO] Tesseract OCR is being used"},
         false,
         true,
         true},
        {"neither engine",
         [](bool* asked) {
             OcrEngines e = windows_answering({}, asked);
             e.windows = [] { return std::make_unique<WindowsOCR>([] { return nullptr; }); };
             // The flag is set before the throw, so the case can expect that Tesseract was asked
             // for and yet is not in use.
             e.tesseract = [asked]() -> std::unique_ptr<OcrEngine> {
                 *asked = true;
                 throw std::runtime_error("cannot load the English data");
             };
             return e;
         },
         {"[INFO] Install: *", "[WARNING] Windows OCR could not be initialized",
          "[WARNING] Tesseract OCR not available: cannot load the English data"},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool asked = false;
        Made m = make(c.engines(&asked));
        std::vector<std::string> expected = screen_lines;
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // Guards the indexing below; a missing or extra line ends the test here.
        ASSERT_EQ(m.lines.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& want = expected[i];
            const auto star = want.find('*');
            if (star != std::string::npos) {
                // For "[INFO] Install: *" the tail is empty and only the start of the line counts.
                const std::string head = want.substr(0, star), tail = want.substr(star + 1);
                EXPECT_EQ(m.lines[i].rfind(head, 0), 0u) << m.lines[i];
                // The size check comes first because the subtraction would wrap round on a line
                // shorter than the tail.
                EXPECT_TRUE(m.lines[i].size() >= tail.size() &&
                            m.lines[i].compare(m.lines[i].size() - tail.size(), tail.size(), tail) == 0)
                    << m.lines[i];
            } else
                EXPECT_EQ(m.lines[i], want);
        }
        EXPECT_EQ(m.recognizer->use_windows_ocr, c.windows);
        EXPECT_EQ(m.recognizer->use_tesseract, c.tesseract);
        EXPECT_EQ(m.recognizer->ocr_available, c.windows || c.tesseract);
        // ocr_engine is set only when Windows OCR is in use; with Tesseract it stays null.
        EXPECT_EQ(m.recognizer->ocr_engine != nullptr, c.windows);
        EXPECT_EQ(asked, c.tesseract_asked);
    }
}

// Both engines initialize normally and fail only when asked to read. The failure has to come back
// as no text, with one console line and a trace on the error output.
TEST_F(EngineTest, EngineFailuresAreReportedAndReadAsNothing) {
    bool asked = false;
    OcrEngines failing_windows = windows_answering({}, &asked);
    failing_windows.windows = [] {
        return std::make_unique<WindowsOCR>([] {
            auto ocr = std::make_unique<FakeSystemOcr>();
            ocr->failure = "the engine is busy";
            return ocr;
        });
    };
    // Observes the fake that the recognizer owns. The factory fills it in when it runs, and it is
    // valid only while that recognizer lives.
    FakeEngine* tesseract = nullptr;
    OcrEngines failing_tesseract;
    // Without a Windows engine the selection falls through to the failing Tesseract.
    failing_tesseract.windows = [] { return std::make_unique<WindowsOCR>([] { return nullptr; }); };
    failing_tesseract.tesseract = [&tesseract]() -> std::unique_ptr<OcrEngine> {
        auto e = std::make_unique<FakeEngine>();
        e->failure = "recognition failed";
        tesseract = e.get();
        return e;
    };
    const struct {
        const char* label;
        OcrEngines engines;
        const char* line;
        bool trace;
    } cases[] = {
        // Either engine's failure reaches the recognizer, which reports it once.
        {"Windows OCR", failing_windows, "[ERROR] Windows OCR: the engine is busy", true},
        {"Tesseract", failing_tesseract, "[ERROR] Tesseract OCR: recognition failed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Made m = make(c.engines);
        // Starts after make, which has already taken the selection lines, so only the read's own
        // output is counted.
        capture_console();
        EXPECT_FALSE(m.recognizer->extract_tooltip_text_ocr(cv::Mat(30, 120, CV_8UC3, cv::Scalar(20, 20, 20))));
        const auto lines = lines_of(captured_console());
        const std::string trace = captured_errors();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(trace.empty(), !c.trace) << trace;
        if (m.recognizer->use_tesseract) {  // the engine dies with its recognizer
            ASSERT_NE(tesseract, nullptr);
            // One read means that a failed engine is not tried again.
            EXPECT_EQ(tesseract->reads, 1);
        }
    }
}

}  // namespace
