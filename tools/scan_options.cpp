// The options of the store's commands.
#include "scan_commands.h"

ScanOptions parse_scan_options(const Args& args, const char* command, bool allow_api) {
    ScanOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(std::string(command) + ": " + a + " needs a value");
            return args[++i];
        };
        if (a == "--db") {
            o.db = value();
        } else if (allow_api && a == "--api") {
            o.api = value();
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            throw UsageError(std::string(command) + ": unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}
