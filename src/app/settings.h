#pragma once
// What the player chooses and the program keeps between runs, in an INI file
// in the user's configuration folder (~/.config/Brimlook/brimlook.ini, or
// under $XDG_CONFIG_HOME; %APPDATA%\Brimlook\brimlook.ini on Windows). The
// rest of the program's settings are constants (base/config.h).

#include <optional>
#include <string>

#include "base/game_mode.h"

struct PlayerSettings {
    GameMode game_mode = GameMode::regular;
    // Other addresses for the price sources (tests point the program at
    // loopback servers); none: the usual ones.
    std::optional<std::string> files_url;
    std::optional<std::string> api_url;
    bool operator==(const PlayerSettings&) const = default;
};

// The file's full path, whether or not it exists.
std::string player_settings_file();

// The saved settings. A missing file gives the defaults quietly; a damaged or
// unreadable one gives one "[WARNING]" line and the defaults, and a value
// that is not understood one "[WARNING]" line and that value's default.
PlayerSettings load_player_settings();

// Writes every value, keeping keys this version does not know. False after
// a "[WARNING]" line when the file cannot be written.
bool save_player_settings(const PlayerSettings& settings);
