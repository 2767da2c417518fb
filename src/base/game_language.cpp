/*
 * Looks up rows of a language table compiled into the program and derives code lists and package
 * names from it. The finders return pointers into that static table, valid for the whole run, or
 * null for an unknown code. Row order matters, since the first match wins.
 */
#include "base/game_language.h"

#include <algorithm>

#include "base/text_normalize.h"

namespace {

// game_languages.txt, written out as C++ by CMake.
constexpr GameLanguage kLanguages[] = {
#include "game_languages.inc"
};

}  // namespace

std::span<const GameLanguage> game_languages() { return kLanguages; }

// Relies on the table's first row, so new languages go after it.
const GameLanguage& english_language() { return kLanguages[0]; }

std::string game_codes() {
    std::string codes;
    for (const auto& language : kLanguages) {
        if (!codes.empty()) codes += ' ';
        codes += language.game_code;
    }
    return codes;
}

std::string files_codes() {
    std::string codes;
    for (const auto& language : kLanguages) {
        // The first with a code stands for it: Spanish, not its Mexican variant.
        if (find_game_language_by_files_code(language.files_code) != &language) continue;
        if (!codes.empty()) codes += ' ';
        codes += language.files_code;
    }
    return codes;
}

const GameLanguage* find_game_language_by_game_code(std::string_view game_code) {
    // Only the argument is lowercased, so a code in the table must be lower case to be found.
    const std::string code = ascii_lower(game_code);
    for (const auto& language : kLanguages)
        if (language.game_code == code) return &language;
    return nullptr;
}

const GameLanguage* find_game_language_by_files_code(std::string_view files_code) {
    const std::string code = ascii_lower(files_code);
    // The first with that code: Spanish before its Mexican variant.
    for (const auto& language : kLanguages)
        if (language.files_code == code) return &language;
    return nullptr;
}

const GameLanguage* find_game_language(std::string_view code) {
    // The game's code is tried first and wins where both columns hold the same text; "de" matches
    // as a files' code.
    if (const auto* language = find_game_language_by_game_code(code)) return language;
    return find_game_language_by_files_code(code);
}

std::string tesseract_package(std::string_view data_name) {
    // "chi_sim" becomes "tesseract-ocr-chi-sim".
    std::string package = "tesseract-ocr-" + std::string(data_name);
    std::replace(package.begin(), package.end(), '_', '-');
    return package;
}
