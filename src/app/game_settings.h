#pragma once
// The game's language, as the game's own settings file names it: on Windows
// %APPDATA%\Battlestate Games\Escape from Tarkov\Settings\Game.ini, a JSON
// text despite its name, whose member "Language" holds the game's code
// ("ru", "ge", "ch").

#include <optional>
#include <string>
#include <string_view>

#include "base/game_language.h"

// The file's path where the game keeps it; none where there is no game
// (Linux).
std::optional<std::string> game_settings_file();

struct LanguageReading {
    const GameLanguage* language = nullptr;  // null: problem says why
    std::string problem;
};

// The language the file's text names. A UTF-8 byte-order mark is allowed.
LanguageReading language_from_game_settings(std::string_view text);

// The language of the file at path: English, quietly, when there is no
// path; English after one "[WARNING]" line when the file is missing,
// unreadable, not JSON or names no language we know.
const GameLanguage& detect_game_language(const std::optional<std::string>& path);
