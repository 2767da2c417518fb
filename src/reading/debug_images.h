#pragma once
// The debug images: every capture and crop the reader looks at, saved as
// PNG files when debug mode is on.

#include <ctime>
#include <string>

#include <opencv2/core/mat.hpp>

namespace debug_images {

// Creates the folder when it is missing ("[DEBUG] Debug folder created:
// {folder}/"); false, with an "[ERROR]" line, when it cannot be made.
bool prepare_folder(const std::string& folder);

// "{folder}/scan_{counter:04}_{HHMMSS}_{label}.png"
std::string file_name(const std::string& folder, int counter, const std::tm& local_time, const std::string& label);

// Writes a blue-green-red (or grey) image as image number `counter`
// ("[DEBUG] Saved: {path}"); a failure is reported, never thrown.
void save(const std::string& folder, int counter, const cv::Mat& image, const std::string& label);

}  // namespace debug_images
