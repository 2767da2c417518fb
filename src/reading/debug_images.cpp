/*
 * Writes images to numbered, timestamped PNG files and reports each result on the console. save
 * takes the current local time, gets the path from file_name and hands both path and image to
 * OpenCV. It does not create the folder, so prepare_folder has to succeed first.
 */
#include "reading/debug_images.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "base/console.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace debug_images {

bool prepare_folder(const std::string& folder) {
    if (fs::exists(folder)) return true;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        console::line("[ERROR] Creating debug folder: " + error.message());
        return false;
    }
    console::line("[DEBUG] Debug folder created: " + folder + "/");
    return true;
}

std::string file_name(const std::string& folder, int counter, const std::tm& local_time, const std::string& label) {
    char number[16];
    // Pads to at least four digits: 7 gives 0007, while 12345 stays whole. At 14:05:09 with label
    // "box" the name is scan_0007_140509_box.png.
    std::snprintf(number, sizeof number, "%04d", counter);
    char time[16];
    std::strftime(time, sizeof time, "%H%M%S", &local_time);
    return folder + "/scan_" + number + "_" + time + "_" + label + ".png";
}

void save(const std::string& folder, int counter, const cv::Mat& image, const std::string& label) {
    // A false from imwrite becomes an exception, so it ends in the same handler as OpenCV's own
    // errors.
    try {
        const std::tm local = platform::local_time(std::time(nullptr));
        const std::string path = file_name(folder, counter, local, label);
        // The PNG encoder takes blue-green-red and stores red-green-blue, so
        // the file shows the true colours.
        if (!cv::imwrite(path, image)) throw std::runtime_error("cannot write " + path);
        console::line("[DEBUG] Saved: " + path);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Saving debug screenshot: ") + e.what());
    }
}

}  // namespace debug_images
