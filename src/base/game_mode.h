#pragma once
// The game's economies. The data provider calls PvP "regular" and the
// seasonal PvP economy "pvp-season".

#include <optional>
#include <string>
#include <string_view>

enum class GameMode { regular, pve, pvp_season };

// Every mode, in the order the player is offered them.
inline constexpr GameMode kGameModes[] = {GameMode::regular, GameMode::pve, GameMode::pvp_season};

// "regular", "pve" or "pvp-season": the provider's name, used in its file
// paths, on the command line and in the settings file.
constexpr std::string_view game_mode_name(GameMode mode) {
    switch (mode) {
        case GameMode::pve: return "pve";
        case GameMode::pvp_season: return "pvp-season";
        default: return "regular";
    }
}
// "PvP", "PvE" or "PvP Season": what the player reads.
constexpr std::string_view game_mode_label(GameMode mode) {
    switch (mode) {
        case GameMode::pve: return "PvE";
        case GameMode::pvp_season: return "PvP Season";
        default: return "PvP";
    }
}

// "PvP", "PvE" or "seasonal PvP": the mode in a sentence.
constexpr std::string_view game_mode_phrase(GameMode mode) {
    return mode == GameMode::pvp_season ? "seasonal PvP" : game_mode_label(mode);
}

// "regular" (or "pvp"), "pve" and "pvp-season" (or "pvp_season"), any case;
// none for anything else.
std::optional<GameMode> parse_game_mode(std::string_view text);

// The cache file of a mode: the given PvP file, or the same name with
// "_pve" or "_pvp_season" before its extension ("price_database.json" ->
// "price_database_pve.json").
std::string mode_db_file(std::string_view regular_file, GameMode mode);
