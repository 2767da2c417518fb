#pragma once
// The game's languages and what each is called elsewhere: the price files'
// code (items_{code}), Tesseract's data and its Debian package, and the tag
// Windows' own OCR knows it by. The table itself is game_languages.txt beside
// this file, which the set-up scripts read too.

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct GameLanguage {
    std::string_view game_code;  // the game's own, as in its Game.ini: "en", "ru", "ge", "ch", "es-mx"
    std::string_view files_code;  // the price files': "en", "ru", "de", "zh", "es"
    std::string_view name;  // English name, for the console and the settings dialog
    std::string_view tesseract;  // Tesseract's data, "+" joined: "rus+eng"
    std::string_view windows_tag;  // BCP-47 for Windows OCR: "ru-RU"
    std::string_view script;  // ISO 15924, what the names are written in: "Latn", "Cyrl", "Hans"
    // Names written without spaces between words: matched by characters.
    bool unspaced = false;
    // A language the files lack, matched against its nearest (Latin-American
    // Spanish against Spanish) with the near match only.
    bool near_only = false;
    // Tesseract's data for the language reads the words of its script, and
    // English the others, each alone: together, Tesseract gives English's
    // Latin junk for many of the words it cannot read.
    bool by_script = false;
    // Names of Hangul syllables, each as much as several Latin letters: a
    // near match must be clearly nearer one item than any other.
    bool syllables = false;
};

// Every language the game speaks that we can read, English first.
std::span<const GameLanguage> game_languages();
const GameLanguage& english_language();
// Their codes, space-separated in the table's order: the game's ("en ru ge
// ... ch"), and the price files' once each ("en ru de ... zh").
std::string game_codes();
std::string files_codes();

// By the game's code ("ge", "es-mx") or the files' ("de"), any case; none
// for anything else.
const GameLanguage* find_game_language(std::string_view code);
const GameLanguage* find_game_language_by_game_code(std::string_view game_code);
const GameLanguage* find_game_language_by_files_code(std::string_view files_code);

// The Debian package with that data: "tesseract-ocr-" and the name, "_" as "-".
std::string tesseract_package(std::string_view data_name);
