/*
 * Turns text into a game mode, and a mode into the name of its own cache file.
 */
#include "base/game_mode.h"

#include "base/text_normalize.h"

std::optional<GameMode> parse_game_mode(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower == "regular" || lower == "pvp") return GameMode::regular;
    if (lower == "pve") return GameMode::pve;
    if (lower == "pvp-season" || lower == "pvp_season") return GameMode::pvp_season;
    return std::nullopt;
}

std::string mode_db_file(std::string_view regular_file, GameMode mode) {
    std::string file(regular_file);
    if (mode == GameMode::regular) return file;
    const std::string suffix = mode == GameMode::pve ? "_pve" : "_pvp_season";
    const std::size_t slash = file.find_last_of("/\\");
    const std::size_t dot = file.rfind('.');
    // Only a dot past the first character of the last path component starts an extension. For pve,
    // "data.d/prices" becomes "data.d/prices_pve" rather than being split inside the directory
    // name.
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!has_extension) return file + suffix;
    return file.substr(0, dot) + suffix + file.substr(dot);
}
