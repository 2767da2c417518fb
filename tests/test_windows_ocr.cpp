// Windows OCR's own road, on a stand-in for the system's engine: the PNG of
// the doubled image in true colours, and the engine's lines joined.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "console_lines.h"
#include "reading/text_lines.h"
#include "reading/windows_ocr.h"
#include "system_ocr_double.h"

namespace {

// Windows OCR over a system engine that answers with these lines and keeps
// the PNG files it was handed in seen.
std::unique_ptr<WindowsOCR> answering(std::vector<std::string> lines, std::vector<std::vector<unsigned char>>* seen) {
    capture_console();
    auto ocr = std::make_unique<WindowsOCR>([lines, seen] {
        auto system = std::make_unique<FakeSystemOcr>();
        system->lines = lines;
        system->seen = seen;
        return system;
    });
    captured_console();
    return ocr;
}

// Windows OCR reads a PNG of the doubled crop in true colours and joins the
// engine's lines with single spaces.
TEST(WindowsOcr, ReadsTheDoubledCropAndJoinsLines) {
    std::vector<std::vector<unsigned char>> seen;
    const auto ocr = answering({"  Graphics card", "Electronics "}, &seen);
    const cv::Mat crop(30, 120, CV_8UC3, cv::Scalar(10, 20, 200));  // blue-green-red: red
    capture_console();
    EXPECT_EQ(ocr->read_text(crop), "Graphics card Electronics");
    EXPECT_EQ(captured_console(), "");
    ASSERT_EQ(seen.size(), 1u);
    const cv::Mat decoded = cv::imdecode(seen[0], cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.size(), cv::Size(240, 60));
    EXPECT_EQ(decoded.at<cv::Vec3b>(30, 120), cv::Vec3b(10, 20, 200)) << "the file must hold the true colours";
}

// The second read of a box goes through the same interface: Windows OCR
// takes each line image, dark text on white, by its own road.
TEST(WindowsOcr, ReadsALineImageByItsOwnRoad) {
    std::vector<std::vector<unsigned char>> seen;
    const auto ocr = answering({"Graphics card"}, &seen);
    cv::Mat box(24, 200, CV_8UC3, cv::Scalar(26, 26, 26));
    cv::rectangle(box, cv::Rect(20, 8, 150, 9), cv::Scalar(228, 228, 228), cv::FILLED);
    const auto lines = text_lines::line_images(box, 1.0);
    ASSERT_EQ(lines.size(), 1u);
    const cv::Mat& line = lines.front();
    capture_console();
    EXPECT_EQ(ocr->read_line(line), "Graphics card");
    EXPECT_EQ(captured_console(), "");
    ASSERT_EQ(seen.size(), 1u);
    const cv::Mat decoded = cv::imdecode(seen[0], cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.size(), cv::Size(line.cols * 2, line.rows * 2)) << "doubled, as every Windows OCR read";
    EXPECT_EQ(decoded.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)) << "a white ground";
}

TEST(WindowsOcrLines, JoinAndTrim) {
    const struct {
        std::vector<std::string> lines;
        std::optional<std::string> joined;
    } cases[] = {
        {{"Graphics card"}, "Graphics card"},
        {{"Graphics", "card"}, "Graphics card"},
        {{" Field med kit "}, "Field med kit"},
        {{}, std::nullopt},
        {{"", " "}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsOCR::join_lines(c.lines), c.joined);
}

}  // namespace
