#include "base/game_language.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The game's codes differ from the files' for a few (ge, cz, jp, kr, po, tu,
// ch); es-mx has no files of its own.
constexpr std::array kLanguages{
    GameLanguage{"en", "en", "English", "eng", "en-US"},
    GameLanguage{"ru", "ru", "Russian", "rus+eng", "ru-RU"},
    GameLanguage{"ge", "de", "German", "deu", "de-DE"},
    GameLanguage{"fr", "fr", "French", "fra", "fr-FR"},
    GameLanguage{"es", "es", "Spanish", "spa", "es-ES"},
    GameLanguage{"es-mx", "es", "Spanish (Mexico)", "spa", "es-MX", false, true},
    GameLanguage{"cz", "cs", "Czech", "ces+eng", "cs-CZ"},
    GameLanguage{"hu", "hu", "Hungarian", "hun", "hu-HU"},
    GameLanguage{"it", "it", "Italian", "ita", "it-IT"},
    GameLanguage{"jp", "ja", "Japanese", "jpn+eng", "ja-JP", true, false, true},
    GameLanguage{"kr", "ko", "Korean", "kor+eng", "ko-KR", false, false, true, true},
    GameLanguage{"pl", "pl", "Polish", "pol", "pl-PL"},
    GameLanguage{"po", "pt", "Portuguese", "por", "pt-PT"},
    GameLanguage{"ro", "ro", "Romanian", "ron", "ro-RO"},
    GameLanguage{"sk", "sk", "Slovak", "slk", "sk-SK"},
    GameLanguage{"tu", "tr", "Turkish", "tur", "tr-TR"},
    GameLanguage{"ch", "zh", "Chinese", "chi_sim", "zh-Hans-CN", true},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::span<const GameLanguage> game_languages() { return kLanguages; }

const GameLanguage& english_language() { return kLanguages.front(); }

const GameLanguage* find_game_language_by_game_code(std::string_view game_code) {
    const std::string code = lower(game_code);
    for (const auto& language : kLanguages)
        if (language.game_code == code) return &language;
    return nullptr;
}

const GameLanguage* find_game_language_by_files_code(std::string_view files_code) {
    const std::string code = lower(files_code);
    // The first with that code: Spanish before its Mexican variant.
    for (const auto& language : kLanguages)
        if (language.files_code == code) return &language;
    return nullptr;
}

const GameLanguage* find_game_language(std::string_view code) {
    if (const auto* language = find_game_language_by_game_code(code)) return language;
    return find_game_language_by_files_code(code);
}

std::string tesseract_package(std::string_view data_name) {
    std::string package = "tesseract-ocr-" + std::string(data_name);
    std::replace(package.begin(), package.end(), '_', '-');
    return package;
}
