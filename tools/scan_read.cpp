// brimlook-scan read: the recognizer on screenshots. The image stands for the
// primary screen, or for the whole desktop of the monitors --monitors names,
// and the pointer rests at (X, Y); the recognizer's console lines go to
// standard error, one JSON line per read to standard output.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/console.h"
#include "platform/image/image_screen.h"
#include "prices/local_price_db.h"
#include "reading/image_recognition_v5_ocr.h"
#include "reading/read_step.h"
#include "scan_commands.h"
#include "scan_json.h"

namespace {

constexpr const char* kUsage =
    "read: usage: brimlook-scan read [--db FILE] [--monitors L,T,W,H;...] IMAGE X Y | read [--db FILE] "
    "[--monitors L,T,W,H;...] --list FILE";

struct Read {
    std::string image;
    int x = 0;
    int y = 0;
};

int parse_int(const std::string& text, const std::string& what) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // Trailing characters fall through to the same error as a failed conversion: "12px" gives
        // 12 with used 2 of 4.
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw UsageError("read: " + what + " is not a whole number: '" + text + "'");
}

// "L,T,W,H;L,T,W,H": the monitors on the desktop, the primary first, each
// at least one pixel wide and high.
std::vector<DesktopRect> parse_monitors(const std::string& text) {
    const std::string what = "read: --monitors takes \"L,T,W,H;L,T,W,H...\", not '" + text + "'";
    std::vector<DesktopRect> monitors;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        const std::string one = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int values[4];
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            // The fourth number runs to the end of the piece, so a fifth value is refused: in
            // "0,0,800,600,5" it reads "600,5", of which stoi uses 3 of 5 characters.
            const std::size_t comma = i < 3 ? one.find(',', at) : one.size();
            if (comma == std::string::npos) throw UsageError(what);
            const std::string number = one.substr(at, comma - at);
            std::size_t used = 0;
            try {
                values[i] = std::stoi(number, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (number.empty() || used != number.size()) throw UsageError(what);
            at = comma + 1;
        }
        // Only width and height are checked; left and top may be negative, as for a monitor to the
        // left of the primary.
        if (values[2] <= 0 || values[3] <= 0) throw UsageError(what);
        monitors.push_back({values[0], values[1], values[2], values[3]});
        // A semicolon at the end is an error: the loop goes round once more with an empty piece,
        // which has no comma.
        if (end == std::string::npos) return monitors;
        start = end + 1;
    }
}

// "IMAGE X Y" per line; the image path may contain spaces. Blank lines and
// lines starting with '#' are skipped.
std::vector<Read> parse_list(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw UsageError("read: cannot open list " + path);
    std::vector<Read> reads;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before lines are skipped, so that messages give the line's place in the file.
        ++number;
        // getline may leave the carriage return of a CRLF file, which would otherwise stick to Y.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = path + ":" + std::to_string(number);
        // The last two words are X and Y; everything before them is the image.
        std::string rest = line.substr(first);
        // Cuts words off the right end, which is what lets the path hold spaces: "my shot.png 10
        // 20" gives 20, then 10, and leaves "my shot.png". A blank must stand before the word, so
        // "10 20" fails on the second call and the image cannot come out empty.
        auto take_last_word = [&]() -> std::string {
            rest.erase(rest.find_last_not_of(" \t") + 1);
            const auto space = rest.find_last_of(" \t");
            if (space == std::string::npos) throw UsageError("read: " + where + ": expected \"IMAGE X Y\"");
            std::string word = rest.substr(space + 1);
            rest.erase(space);
            return word;
        };
        const std::string y_text = take_last_word();
        const std::string x_text = take_last_word();
        rest.erase(rest.find_last_not_of(" \t") + 1);
        const int x = parse_int(x_text, where + ": X");
        const int y = parse_int(y_text, where + ": Y");
        const std::string image = rest;
        reads.push_back({image, x, y});
    }
    return reads;
}

void json_line(const std::string& text) {
    const std::string line = text + "\n";
    // Flushed per line so that a reader of the pipe gets each result as it is ready; a failed
    // write throws and stops the remaining reads.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        throw std::runtime_error("cannot write standard output");
}

}  // namespace

int scan_read(const Args& args) {
    std::optional<std::string> db_path;
    std::optional<std::string> list_path;
    const GameLanguage* language = &english_language();
    std::vector<std::string> positional;
    std::vector<DesktopRect> layout;  // empty: one monitor, the image's size
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError("read: " + a + " needs a value");
            return args[++i];
        };
        if (a == "--db")
            db_path = value();
        else if (a == "--lang")
            language = &parse_language("read", value());
        else if (a == "--list")
            list_path = value();
        else if (a == "--monitors")
            layout = parse_monitors(value());
        else if (a.size() > 2 && a.rfind("--", 0) == 0)
            throw UsageError("read: unknown option " + a);
        else
            positional.push_back(a);
    }
    std::vector<Read> reads;
    if (list_path) {
        if (!positional.empty()) throw UsageError(kUsage);
        reads = parse_list(*list_path);
    } else {
        if (positional.size() != 3) throw UsageError(kUsage);
        reads.push_back({positional[0], parse_int(positional[1], "X"), parse_int(positional[2], "Y")});
    }
    // A list with only blank lines and comments succeeds before the cache or the recognizer is
    // touched.
    if (reads.empty()) return 0;

    std::unique_ptr<LocalPriceDB> db;
    const std::string path = db_path.value_or(std::string(config::PRICE_DATABASE_FILE));
    // A cache named with --db has to load, while the default one may be absent; db then stays null
    // and the reads give a name without item or price.
    if (db_path || std::filesystem::exists(path)) {
        try {
            db = LocalPriceDB::load_read_only(path, *language);
        } catch (const std::exception& e) {
            throw UsageError(path + ": " + e.what());
        }
    }

    // Comes before the recognizer is built, so that its console lines stay out of the JSON on
    // standard output.
    console::send_lines_to_stderr();
    // The recognizer is built on *screen and its callback refers to db, so both are declared
    // before it and outlive it; later images are loaded into the same screen instead of a new one.
    std::unique_ptr<platform::ImageScreen> screen;
    std::unique_ptr<ItemRecognizerV5> recognizer;
    bool unreadable = false;
    for (const Read& read : reads) {
        try {
            // If the first image fails to load, screen is still null and the next one constructs
            // it.
            if (!screen)
                screen = std::make_unique<platform::ImageScreen>(read.image, layout);
            else
                screen->load(read.image);
        } catch (const std::exception& e) {
            // The other reads still run; the exit status tells of this one.
            std::fprintf(stderr, "brimlook-scan: read: %s\n", e.what());
            unreadable = true;
            continue;
        }
        if (!recognizer) {
            // Engine set-up once; the construction detects the first image's size.
            std::function<bool(const std::string&)> names_item;
            // With no cache the recognizer gets an empty function instead of one that would
            // dereference a null db.
            if (db) names_item = [&db](const std::string& text) { return db->names_item(text); };
            recognizer = std::make_unique<ItemRecognizerV5>(*screen, std::move(names_item), *language);
        } else {
            // The image just loaded may differ in size from the one before.
            recognizer->detect_screen_resolution();
        }

        // The time covers recognition only; loading, set-up and the price lookup are outside it.
        const auto start = std::chrono::steady_clock::now();
        const std::optional<std::string> name = recognizer->recognize_item_at_position(read.x, read.y);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        ItemRecord item;
        // item is set only when db exists, so the price lookup below needs no test of db.
        if (name && db) item = db->search_item(*name);
        std::optional<PriceInfo> info;
        if (item) info = db->get_price_info(item);
        char ms_text[32];
        std::snprintf(ms_text, sizeof ms_text, "%.1f", ms);
        // Which of the reader's steps found the name, so that a screenshot
        // read wrong or not at all can be told apart from one read right.
        const std::optional<FoundBy> step = recognizer->last_step();
        // Local names are passed only for a language other than English, told by the address of
        // its object. A read that found no name still prints its line, with name, item and price
        // null.
        json_line("{\"image\":" + json_string(read.image) + ",\"x\":" + std::to_string(read.x) +
                  ",\"y\":" + std::to_string(read.y) + ",\"name\":" + (name ? json_string(*name) : "null") +
                  ",\"step\":" + (step ? json_string(step_text(*step)) : "null") +
                  ",\"item\":" + item_json(item, info && language != &english_language() ? &*info : nullptr) +
                  ",\"price\":" + (info ? price_json(*info) : "null") + ",\"ms\":" + ms_text + "}");
    }
    return unreadable ? 2 : 0;
}
