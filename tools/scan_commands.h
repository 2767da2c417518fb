#pragma once
// Subcommands of brimlook-scan. Each returns the process exit status and
// throws UsageError for bad usage or an unreadable or damaged file (exit 2).

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/game_language.h"
#include "base/game_mode.h"

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;  // the words after the subcommand

// The options of lookup and fetch; --files and --api only where
// allow_sources, the hideout levels only where allow_levels. An unknown
// --mode or --lang, or a level out of range, is a usage error.
struct ScanOptions {
    std::vector<std::string> positional;
    GameMode mode = GameMode::regular;
    // --lang: the files' code ("ru", "de", "zh") or the game's ("ge", "ch").
    const GameLanguage* language = &english_language();
    std::optional<std::string> db;
    std::optional<std::string> files;
    std::optional<std::string> api;
    // The player's hideout, for the flea fee (lookup only).
    int intel_center = 0;
    int hideout_management = 0;
    // --db, or the mode's cache file in the working folder.
    std::string db_file() const;
};
// --lang's value: the files' code or the game's; anything else is a usage error.
const GameLanguage& parse_language(const char* command, const std::string& text);
ScanOptions parse_scan_options(const Args& args, const char* command, bool allow_sources, bool allow_levels = false);

int scan_lookup(const Args& args);
int scan_fetch(const Args& args);
int scan_history(const Args& args);
// brimlook-scan-fetch: fetch or history, named by the first word.
int scan_download(const Args& args);
int scan_read(const Args& args);

// Runs one command: its exit status, or 2 after a usage error and 1 after
// any other failure, each told on standard error.
template <class Command>
int run_scan_command(Command&& command) {
    try {
        return command();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 1;
    }
}
