#pragma once
// The game's two economies. The data provider calls PvP "regular".

#include <optional>
#include <string>
#include <string_view>

enum class GameMode { regular, pve };

// "regular" or "pve": the provider's name, used in its file paths and on the
// command line.
constexpr std::string_view game_mode_name(GameMode mode) { return mode == GameMode::pve ? "pve" : "regular"; }
// "PvP" or "PvE": what the player reads.
constexpr std::string_view game_mode_label(GameMode mode) { return mode == GameMode::pve ? "PvE" : "PvP"; }

// "regular" (or "pvp") and "pve", any case; none for anything else.
std::optional<GameMode> parse_game_mode(std::string_view text);

// The cache file of a mode: the given PvP file, or for PvE the same name
// with "_pve" before its extension ("price_database.json" ->
// "price_database_pve.json").
std::string mode_db_file(std::string_view regular_file, GameMode mode);
