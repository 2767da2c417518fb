// brimlook-scan lookup and fetch: the price store from the command line.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "base/config.h"
#include "prices/local_price_db.h"
#include "scan_commands.h"
#include "scan_json.h"

namespace {

const std::string kDefaultDb(config::PRICE_DATABASE_FILE);

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> db;
    std::optional<std::string> api;
};

Options parse(const Args& args, const char* command, bool allow_api) {
    Options o;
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

}  // namespace

int scan_lookup(const Args& args) {
    const Options o = parse(args, "lookup", false);
    if (o.positional.size() != 1) throw UsageError("lookup: usage: brimlook-scan lookup TEXT [--db FILE]");
    const std::string& text = o.positional.front();
    const std::string path = o.db.value_or(kDefaultDb);

    std::unique_ptr<LocalPriceDB> db;
    try {
        db = LocalPriceDB::load_read_only(path);
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    const ItemRecord item = db->search_item(text);
    const std::string line = "{\"query\":" + json_string(text) + ",\"item\":" + item_json(item) +
                             ",\"price\":" + (item ? price_json(db->get_price_info(item)) : "null") + "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

int scan_fetch(const Args& args) {
    const Options o = parse(args, "fetch", true);
    if (!o.positional.empty()) throw UsageError("fetch: usage: brimlook-scan fetch [--api URL] [--db FILE]");
    auto db = LocalPriceDB::unloaded(o.api.value_or(std::string(config::TARKOV_API_URL)), o.db.value_or(kDefaultDb));
    return db->update_database() ? 0 : 1;
}
