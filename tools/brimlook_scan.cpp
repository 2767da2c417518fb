// brimlook-scan: look at what Brimlook sees, with the program's own code.
#include <cstdio>
#include <string>

#include "base/config.h"
#include "base/game_language.h"
#include "base/game_mode.h"
#include "platform/platform.h"
#include "scan_commands.h"

namespace {

// Given without an extension or folder: run_sibling_program looks for them beside the running
// executable, so the programs have to be installed together.
const char* const kReadProgram = "brimlook-scan-read";
const char* const kFetchProgram = "brimlook-scan-fetch";

// The language codes and the three cache file names are put in from the same functions and
// constant the program code offers, so the text follows a change there. The rest is fixed text and
// must be edited along with the commands and options. The string is built before main starts.
const std::string kHelp =
    "usage: brimlook-scan COMMAND ...\n"
    "\n"
    "  lookup TEXT [--mode MODE] [--lang CODE] [--intel-center N] [--hideout-management N] [--db FILE]\n"
    "      look TEXT up in the mode's cache file: its prices, what it is worth to a\n"
    "      player with those hideout levels (0-3, 0-51; for the flea fee) and what\n"
    "      quests and the hideout need of it; with --lang, TEXT may be in that\n"
    "      language too, and \"price\" names the item in it (\"item\" in English)\n"
    "  fetch [--mode MODE] [--lang CODE] [--files BASE_URL] [--api URL] [--db FILE]\n"
    "      download the mode's price list once and write its cache file; --files and\n"
    "      --api name the sources to try (the price files first, then the GraphQL\n"
    "      request), and without either both usual ones are tried; with --lang, the\n"
    "      item names in that language too, beside the cache file\n"
    "  history NAME [--mode MODE] [--lang CODE] [--files BASE_URL] [--db FILE]\n"
    "      the last 7 days of the price of the item NAME names in the mode's cache\n"
    "      file, from the price history file under BASE_URL (the provider's unless\n"
    "      given), up to its newest point: {\"item\": ..., \"points\": [[timestamp_ms,\n"
    "      price, priceMin], ...]} in the file's order; no such file is a failure\n"
    "  read [--db FILE] [--lang CODE] [--monitors LAYOUT] IMAGE X Y\n"
    "      read the item name at (X, Y) of a screenshot (with --lang, a tooltip in that\n"
    "      language; \"item\" then names the item in it); with --monitors\n"
    "      \"L,T,W,H;L,T,W,H...\" (the primary first) the screenshot is the whole\n"
    "      desktop of those monitors, its top-left pixel their top-left corner, and\n"
    "      X Y are desktop pixels\n"
    "  read [--db FILE] [--lang CODE] [--monitors LAYOUT] --list FILE\n"
    "      the same for every \"IMAGE X Y\" line of FILE\n"
    "\n"
    "MODE is the game mode: regular (PvP, the default), pve or pvp-season (seasonal\n"
    "PvP). CODE is the item\n"
    "names' language, English (en) unless given, by the price files' code,\n"
    "  " +
    files_codes() +
    "\n"
    "or the game's own (ge, ch, es-mx, ...). Without --db the cache file is\n"
    "./" +
    std::string(config::PRICE_DATABASE_FILE) + ", for pve ./" +
    mode_db_file(config::PRICE_DATABASE_FILE, GameMode::pve) + ", for pvp-season ./" +
    mode_db_file(config::PRICE_DATABASE_FILE, GameMode::pvp_season) +
    ".\n"
    "Results are JSON lines on standard output; everything else goes to standard error.\n"
    "Exit status: 0 success, 1 failure, 2 bad usage or an unreadable file.\n";

}  // namespace

int main(int argc, char** argv) {
    // Without a command the help is an error message: it goes to standard error with status 2,
    // which keeps standard output free for JSON lines. Help that was asked for goes to standard
    // output with status 0.
    if (argc < 2) {
        std::fputs(kHelp.c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kHelp.c_str(), stdout);
        return 0;
    }
    // Skips the program's name and the command, so each command sees only its own arguments.
    Args args(argv + 2, argv + argc);
    // The value returned by the lambda is the command's exit status, and bad usage leaves it as an
    // exception instead. It captures by reference, which lets the branch below change args in
    // place.
    return run_scan_command([&] {
        if (command == "lookup") return scan_lookup(args);
        // Reading needs the imaging and OCR libraries, fetching the HTTP
        // client: programs of their own keep them out of the lookup.
        if (command == "fetch" || command == "history") {
            // One program serves both commands, so the name goes back in front to tell it which is
            // meant: "fetch --mode pve" is passed on as "fetch", "--mode", "pve".
            args.insert(args.begin(), command);
            // The other program's exit status becomes this command's result, so a status such as 2
            // for bad usage is handed back to run_scan_command.
            return platform::run_sibling_program(kFetchProgram, args);
        }
        // This program has a single task, so the arguments go on unchanged, without the command's
        // name.
        if (command == "read") return platform::run_sibling_program(kReadProgram, args);
        // Reached only when no command matched, since each branch above returns.
        throw UsageError("unknown command '" + command + "' (see brimlook-scan --help)");
    });
}
