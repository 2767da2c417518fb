#pragma once
// What the player chooses and the program keeps between runs, in an INI file
// in the user's configuration folder (~/.config/Brimlook/brimlook.ini, or
// under $XDG_CONFIG_HOME; %APPDATA%\Brimlook\brimlook.ini on Windows). The
// rest of the program's settings are constants (base/config.h).

#include <optional>
#include <string>

#include "base/config.h"
#include "base/game_mode.h"

struct PlayerSettings {
    GameMode game_mode = GameMode::regular;
    // Other addresses for the price sources (tests point the program at
    // loopback servers); none: the usual ones.
    std::optional<std::string> files_url{};
    std::optional<std::string> api_url{};
    // The hideout's levels, for the flea fee: 0 to config::INTEL_CENTER_MAX_LEVEL
    // and 0 to config::HIDEOUT_MANAGEMENT_MAX_LEVEL.
    int intel_center_level = 0;
    int hideout_management_level = 0;
    // Roubles per grid cell; 0 to config::PER_SLOT_THRESHOLD_MAX.
    long long per_slot_threshold = config::PER_SLOT_THRESHOLD;
    // The price tooltip's rows below the prices.
    bool show_per_slot = true;
    bool show_best_sale = true;
    bool show_flea_after_fee = true;
    bool show_trend = true;
    bool show_needed = true;
    // The game's language by the game's code ("ru", "ge", "es-mx"); empty:
    // as the game's own settings say (detect_game_language).
    std::string language{};
    // The rows of what a round or an armour does, what barters and crafts
    // want of the item, and its price chart.
    bool show_ammo = true;
    bool show_armor = true;
    bool show_uses = true;
    bool show_best_craft = true;
    bool show_chart = true;
    bool operator==(const PlayerSettings&) const = default;
};

// The file's full path, whether or not it exists.
std::string player_settings_file();

// The saved settings. A missing file gives the defaults quietly; a damaged or
// unreadable one gives one "[WARNING]" line and the defaults, a value that is
// not understood one "[WARNING]" line and that value's default, and a number
// out of its range one "[WARNING]" line and the nearest end of the range.
PlayerSettings load_player_settings();

// Writes every value, keeping keys this version does not know. False after
// a "[WARNING]" line when the file cannot be written.
bool save_player_settings(const PlayerSettings& settings);
