/*
 * Finds the traineddata files and builds engines from them, reporting through the returned Loaded
 * instead of printing. Loading starts with English alone, because the folder that engine reports
 * is where the other names are then looked for. Only when all are present is the engine set up
 * again with the full set, or split in two for reading by script. A missing or unloadable set ends
 * in English plus a warning; a failure of English itself ends in an error and no api.
 */
#include "reading/tesseract_data.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <tesseract/baseapi.h>

#include "base/game_language.h"
#include "base/paths.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tesseract_data {

namespace {

std::shared_ptr<tesseract::TessBaseAPI> new_api() {
    return std::shared_ptr<tesseract::TessBaseAPI>(new tesseract::TessBaseAPI, [](tesseract::TessBaseAPI* a) {
        a->End();
        delete a;
    });
}

}  // namespace

std::string packaged_folder() {
    const std::string exe_folder = platform::executable_folder();
    if (exe_folder.empty()) return {};
    std::error_code error;
    const fs::path folder = utf8_path(exe_folder) / "tesseract";
    // The inner "tessdata" folder wins when both hold English. The error_code overload makes an
    // unreadable path count as absent instead of throwing.
    for (const fs::path& candidate : {folder / "tessdata", folder}) {
        if (fs::is_regular_file(candidate / "eng.traineddata", error)) return path_utf8(candidate);
    }
    return {};
}

std::vector<std::string> names(std::string_view data) {
    std::vector<std::string> names;
    // For "rus+eng" the starts are 0, 4 and then 8, past the size of 7, which ends the loop.
    // Without a further '+', find gives npos, which min cuts to the size. Empty parts, as in
    // "rus++eng", are skipped.
    for (std::size_t start = 0; start <= data.size();) {
        const std::size_t end = std::min(data.find('+', start), data.size());
        if (end > start) names.emplace_back(data.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string missing_warning(const fs::path& folder, const std::vector<std::string>& names) {
    std::string missing, packages;
    for (const std::string& name : names) {
        std::error_code error;
        if (fs::is_regular_file(folder / (name + ".traineddata"), error)) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
        if (!packages.empty()) packages += ' ';
        packages += tesseract_package(name);
    }
    if (missing.empty()) return {};
    return "[WARNING] Tesseract has no " + missing + " data: install " + packages + "; reading English";
}

Loaded load(std::string_view data, bool by_script) {
    Loaded loaded;
    loaded.data_path = packaged_folder();
    try {
        std::shared_ptr<tesseract::TessBaseAPI> api = new_api();
        const std::string& data_path = loaded.data_path;
        // A null path leaves Tesseract to look in its own default location.
        const char* path = data_path.empty() ? nullptr : data_path.c_str();
        if (api->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
            throw std::runtime_error("cannot load the English data (eng.traineddata) from " +
                                     (data_path.empty() ? std::string("the system's data location") : data_path));
        loaded.data = "eng";
        const std::vector<std::string> asked = names(data);
        if (!asked.empty() && data != "eng") {
            // English is there: its folder is where the others must be. Asking
            // the engine for missing data would fill standard error with its
            // own complaints and still give a half-loaded engine.
            const std::string missing = missing_warning(utf8_path(api->GetDatapath()), asked);
            if (!missing.empty()) {
                // Nothing is initialised again here, so the engine keeps the English it already
                // has.
                loaded.warnings.push_back(missing);
            } else if (by_script && asked.size() > 1 && asked.back() == "eng" &&
                       api->Init(path, std::string(data.substr(0, data.rfind('+'))).c_str(), tesseract::OEM_DEFAULT) ==
                           0) {
                auto english = new_api();
                if (english->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
                    throw std::runtime_error("cannot load the English data (eng.traineddata)");
                english->SetVariable("tessedit_do_invert", "0");
                loaded.english = std::move(english);
                loaded.data = std::string(data);
            } else if (api->Init(path, std::string(data).c_str(), tesseract::OEM_DEFAULT) == 0) {
                loaded.data = std::string(data);
            } else {
                loaded.warnings.push_back("[WARNING] Tesseract cannot load its " + std::string(data) +
                                          " data; reading English");
                // The failed Init replaced the English loaded at the start, so it has to be loaded
                // again.
                if (api->Init(path, "eng", tesseract::OEM_DEFAULT) != 0)
                    throw std::runtime_error("cannot load the English data (eng.traineddata)");
            }
        }
        const char* version = tesseract::TessBaseAPI::Version();
        if (!version || !*version) throw std::runtime_error("the engine reports no version");
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        // Tesseract reads dark text on a light ground. Given the light text of
        // the binarised box it reads a line, finds little and reads the line's
        // negative again, for each language it has. Handed the negative at once,
        // one reading does: half the time, the same text.
        api->SetVariable("tessedit_do_invert", "0");
        // Handed over last, so a throw at any step above leaves loaded.api empty beside the error.
        loaded.api = std::move(api);
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    return loaded;
}

}  // namespace tesseract_data
