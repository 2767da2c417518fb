// The options of the store's commands.
#include "base/config.h"
#include "scan_commands.h"

#include <string>

// Worked out when called, so --mode and --db may come in either order; a given --db wins over the
// mode's file.
std::string ScanOptions::db_file() const { return db.value_or(mode_db_file(config::PRICE_DATABASE_FILE, mode)); }

namespace {

int level(const std::string& text, const char* command, const std::string& option, int highest) {
    std::size_t used = 0;
    int n = -1;
    try {
        // stoi stops at the first character it can't use, and used tells how far it got: "3x"
        // gives 3 with used 1 of 2 and is refused below. Text without a number or too large for an
        // int throws, which leaves n at -1.
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || n < 0 || n > highest)
        throw UsageError(std::string(command) + ": " + option + " takes 0 to " + std::to_string(highest) + ", not '" +
                         text + "'");
    return n;
}

}  // namespace

const GameLanguage& parse_language(const char* command, const std::string& text) {
    if (const GameLanguage* language = find_game_language(text)) return *language;
    throw UsageError(std::string(command) + ": unknown language '" + text + "' (" + files_codes() + ")");
}

ScanOptions parse_scan_options(const Args& args, const char* command, bool allow_sources, bool allow_levels) {
    ScanOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop skips it. The next word is taken whatever it looks
        // like: "--db --mode" makes "--mode" the file name. A repeated option keeps its last
        // value.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(std::string(command) + ": " + a + " needs a value");
            return args[++i];
        };
        if (a == "--db") {
            o.db = value();
        } else if (a == "--mode") {
            const std::string text = value();
            const std::optional<GameMode> mode = parse_game_mode(text);
            if (!mode) throw UsageError(std::string(command) + ": unknown mode '" + text + "' (regular, pve or pvp-season)");
            o.mode = *mode;
        } else if (a == "--lang") {
            o.language = &parse_language(command, value());
        } else if (allow_sources && a == "--files") {
            o.files = value();
        } else if (allow_sources && a == "--api") {
            o.api = value();
        } else if (allow_levels && a == "--intel-center") {
            o.intel_center = level(value(), command, a, 3);
        } else if (allow_levels && a == "--hideout-management") {
            o.hideout_management = level(value(), command, a, 51);
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            // Options that the caller's flags don't allow end here too. A bare "--" or a word with
            // one dash is positional.
            throw UsageError(std::string(command) + ": unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}
