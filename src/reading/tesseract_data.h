#pragma once
// Tesseract's data: where the traineddata files are, which of those asked
// for are installed, and the engines set up from them, without a word on
// the console (the engine that takes them says what was found and missed).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace tesseract_data {

// The packaged layout's folder of English data beside the executable
// ("tesseract", or "tesseract/tessdata" inside it); empty when it is not there.
std::string packaged_folder();

// The names of a "+" joined set: "rus+eng" is rus, then eng.
std::vector<std::string> names(std::string_view data);

// "[WARNING] Tesseract has no {names} data: install {packages}; reading
// English" for the names without a traineddata file in folder; empty when
// every one is there.
std::string missing_warning(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The engines set up from data (e.g. "rus+eng"); English alone when a set
// is missing or fails to load, with a warning. by_script, with data
// "{language}+eng": the language's data alone in api, English in its own.
struct Loaded {
    std::string data_path;  // the packaged folder, or empty for the system's
    std::shared_ptr<tesseract::TessBaseAPI> api;
    std::shared_ptr<tesseract::TessBaseAPI> english;  // reading by script: English's own
    std::string data;  // what the engine reads with
    std::vector<std::string> warnings;
    std::string error;  // api is empty when set
};
Loaded load(std::string_view data, bool by_script);

}  // namespace tesseract_data
