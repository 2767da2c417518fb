// Windows.Media.Ocr. Wine has no OCR classes: there the failure is what is
// tested; on Windows a read of a rendered line.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "platform/platform.h"
#include "test_support.h"

namespace {

TEST(SystemOcr, MissingRuntimeClassesFailWithTheirNameAndCode) {
    if (!test::under_wine()) GTEST_SKIP() << "Windows has the classes";
    // Twice: a failed start leaves nothing behind that breaks the next.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            auto ocr = platform::make_system_ocr();
            FAIL() << "made an OCR engine under Wine";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Windows.Media.Ocr.OcrEngine is not available"), std::string::npos) << message;
            EXPECT_NE(message.find("HRESULT 0x80040154"), std::string::npos) << message;
        }
    }
}

TEST(SystemOcr, ReadsARenderedLine) {
    if (test::under_wine()) GTEST_SKIP() << "Wine has no Windows.Media.Ocr";
    auto ocr = platform::make_system_ocr();
    if (!ocr) GTEST_SKIP() << "no en-US OCR language installed";
    cv::Mat image(120, 900, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::putText(image, "BRIMLOOK 1234", {20, 85}, cv::FONT_HERSHEY_SIMPLEX, 2.5, cv::Scalar(0, 0, 0), 5);
    std::vector<unsigned char> png;
    ASSERT_TRUE(cv::imencode(".png", image, png));
    const std::vector<std::string> lines = ocr->read_lines(png);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "BRIMLOOK 1234");
    EXPECT_THROW(ocr->read_lines({1, 2, 3}), std::runtime_error);  // not a picture
}

}  // namespace
