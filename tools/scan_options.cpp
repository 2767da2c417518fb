// The options of the store's commands.
#include "base/config.h"
#include "scan_commands.h"

std::string ScanOptions::db_file() const { return db.value_or(mode_db_file(config::PRICE_DATABASE_FILE, mode)); }

ScanOptions parse_scan_options(const Args& args, const char* command, bool allow_sources) {
    ScanOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(std::string(command) + ": " + a + " needs a value");
            return args[++i];
        };
        if (a == "--db") {
            o.db = value();
        } else if (a == "--mode") {
            const std::string text = value();
            const std::optional<GameMode> mode = parse_game_mode(text);
            if (!mode) throw UsageError(std::string(command) + ": unknown mode '" + text + "' (regular or pve)");
            o.mode = *mode;
        } else if (allow_sources && a == "--files") {
            o.files = value();
        } else if (allow_sources && a == "--api") {
            o.api = value();
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            throw UsageError(std::string(command) + ": unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}
