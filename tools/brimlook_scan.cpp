// brimlook-scan: look at what Brimlook sees, with the program's own code.
#include <cstdio>
#include <string>

#include "base/config.h"
#include "platform/platform.h"
#include "scan_commands.h"

namespace {

const char* const kReadProgram = "brimlook-scan-read";
const char* const kFetchProgram = "brimlook-scan-fetch";

const std::string kHelp =
    "usage: brimlook-scan COMMAND ...\n"
    "\n"
    "  lookup TEXT [--db FILE]         look TEXT up in the cache file (default ./" +
    std::string(config::PRICE_DATABASE_FILE) +
    ")\n"
    "  fetch [--api URL] [--db FILE]   download the price list once and write the cache file\n"
    "  read [--db FILE] IMAGE X Y      read the item name at (X, Y) of a screenshot\n"
    "  read [--db FILE] --list FILE    the same for every \"IMAGE X Y\" line of FILE\n"
    "\n"
    "Results are JSON lines on standard output; everything else goes to standard error.\n"
    "Exit status: 0 success, 1 failure, 2 bad usage or an unreadable file.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kHelp.c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kHelp.c_str(), stdout);
        return 0;
    }
    Args args(argv + 2, argv + argc);
    return run_scan_command([&] {
        if (command == "lookup") return scan_lookup(args);
        // Reading needs the imaging and OCR libraries, fetching the HTTP
        // client: programs of their own keep them out of the lookup.
        if (command == "fetch") return platform::run_sibling_program(kFetchProgram, args);
        if (command == "read") return platform::run_sibling_program(kReadProgram, args);
        throw UsageError("unknown command '" + command + "' (see brimlook-scan --help)");
    });
}
