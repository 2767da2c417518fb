// The cache file is mostly indentation: let the parser skip it 16 bytes at a
// time (SSE2 is part of every x86-64 processor).
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2) && !defined(RAPIDJSON_SSE42)
#define RAPIDJSON_SSE2
#endif

#include "prices/local_price_db.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <rapidjson/error/en.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

#include "base/console.h"
#include "base/http_client.h"
#include "base/paths.h"
#include "base/text_normalize.h"
#include "platform/platform.h"

using rapidjson::Value;

namespace {

constexpr const char* kQuery =
    "{ items { id name shortName basePrice avg24hPrice lastLowPrice updated "
    "sellFor { vendor { name } price currency priceRUB } "
    "buyFor { vendor { name } price currency priceRUB } } }";

constexpr double kRetryAfterFailure = 60.0;
constexpr double kMaxWait = 60.0;
// Records are four levels deep; the writer and the record walks recurse, so
// a far deeper document (a damaged file, a broken answer) is refused.
constexpr std::size_t kMaxDepth = 64;

// Hands the reader's events to the document and refuses to go deeper than
// kMaxDepth, which also bounds the recursive reader's own recursion (a cache
// file of "[[[[..." once overflowed the stack). The recursive reader is about
// a third faster than the iterative one on the 10 MB list. Normal precision:
// this RapidJSON's full-precision path reads a long run of zero digits
// ("0.000...0") as a random number; the normal path is within a few units of
// the last place, and exact for the integers prices are.
struct DepthLimit {
    rapidjson::Document& doc;
    std::size_t depth = 0;
    bool too_deep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(std::int64_t i) { return doc.Int64(i); }
    bool Uint64(std::uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) { return doc.RawNumber(str, length, copy); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return doc.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return doc.Key(str, length, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return doc.EndObject(members);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return doc.EndArray(elements);
    }
    bool enter() {
        if (++depth <= kMaxDepth) return true;
        too_deep = true;
        return false;
    }
};

// Parses the zero-padded text in place. Throws when it is nested too deep;
// a syntax error comes back for the caller to word.
rapidjson::ParseResult parse_in_place(rapidjson::Document& doc, char* text) {
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(text);
    DepthLimit limit{doc};
    rapidjson::ParseResult result;
    auto parse = [&](rapidjson::Document&) {
        result = reader.Parse<rapidjson::kParseInsituFlag>(stream, limit);
        return !result.IsError();
    };
    doc.Populate(parse);
    if (limit.too_deep) throw std::runtime_error("nested more than " + std::to_string(kMaxDepth) + " levels deep");
    return result;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string_view string_member(const Value& obj, const char* name) {
    const auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsString()) return {};
    return {it->value.GetString(), it->value.GetStringLength()};
}

// Number as stored: null (or another non-number) gives nullopt, absence 0.
std::optional<double> number_member(const Value& obj, const char* name) {
    const auto it = obj.FindMember(name);
    if (it == obj.MemberEnd()) return 0.0;
    if (it->value.IsNumber()) return it->value.GetDouble();
    return std::nullopt;
}

// The game writes zero with a slash, which OCR reads as one of these (after
// cleaning and lower-casing) about as often as a zero.
bool reads_as_zero(char32_t c) {
    return c == U'0' || c == U'9' || c == U'6' || c == U'8' || c == U'o' || c == U'q' || c == U'd' || c == U'\u00f8';
}

// A reading's character for a name's: the same, or any of those for a zero.
bool same_glyph(char32_t reading, char32_t name) { return reading == name || (name == U'0' && reads_as_zero(reading)); }

// The key under which a reading finds every name it could be read from
// with its zeros read as something else or lost: both without any of those.
std::u32string zero_skeleton(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        if (!reads_as_zero(c)) out.push_back(c);
    return out;
}

std::size_t zeros_in(const std::u32string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), U'0'));
}

// Edit distance of reading a and name b (which has b_zeros zeros) when it is
// at most limit, otherwise limit + 1. A zero of the name read as one of its
// look-alikes, or not read at all, costs nothing: the game writes zero with
// a slash, and OCR reads it so or drops it about as often as it reads a zero.
std::size_t bounded_distance(const std::u32string& a, const std::u32string& b, std::size_t b_zeros, std::size_t limit,
                             std::vector<std::size_t>& prev, std::vector<std::size_t>& cur) {
    const std::size_t n = a.size(), m = b.size();
    if (n > m + limit || m > n + limit + b_zeros) return limit + 1;
    prev.resize(m + 1);
    cur.resize(m + 1);
    auto lost = [&](std::size_t j) -> std::size_t { return b[j - 1] == U'0' ? 0 : 1; };
    prev[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) prev[j] = prev[j - 1] + lost(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        std::size_t row_min = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t sub = prev[j - 1] + (same_glyph(a[i - 1], b[j - 1]) ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + lost(j), sub});
            row_min = std::min(row_min, cur[j]);
        }
        if (row_min > limit) return limit + 1;
        std::swap(prev, cur);
    }
    return std::min(prev[m], limit + 1);
}

// Counts the distinct words of text that are among key_words.
std::size_t common_words(std::string_view text, const std::vector<std::string_view>& key_words) {
    std::vector<std::string_view> seen;
    for (const auto word : split_words(text)) {
        if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
        seen.push_back(word);
    }
    std::size_t n = 0;
    for (const auto word : seen) {
        if (std::find(key_words.begin(), key_words.end(), word) != key_words.end()) ++n;
    }
    return n;
}

}  // namespace

// Keys in the order first added, each with its record; replacing a value
// keeps the key's place.
struct OrderedIndex {
    struct Entry {
        std::string key;
        const Value* item;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> positions;

    void put(std::string key, const Value* item) {
        const auto [it, added] = positions.try_emplace(key, entries.size());
        if (added) {
            entries.push_back({std::move(key), item});
        } else {
            entries[it->second].item = item;
        }
    }
    const Value* find(const std::string& key) const {
        const auto it = positions.find(key);
        return it == positions.end() ? nullptr : entries[it->second].item;
    }
    void reserve(std::size_t n) {
        entries.reserve(n);
        positions.reserve(n);
    }
};

// One immutable state of the store: the parsed JSON, both indexes over it and
// the keys derived from them. Replaced whole, never changed once shared.
struct LocalPriceDB::Snapshot {
    // The text, parsed in place, and the parse's values share one block, so
    // the whole list costs a few large pages. Declared before the document,
    // which points into both.
    std::unique_ptr<platform::LargeBuffer> block;
    std::unique_ptr<rapidjson::MemoryPoolAllocator<>> pool;
    rapidjson::Document doc;
    OrderedIndex by_name;
    OrderedIndex by_id;
    double last_update = 0;

    // Lower-cased full names. An item's own name must win over another
    // item's equal short name ("Balaclava" against the short name of
    // "Balaclava (White)"), which items_by_name lets replace it.
    std::unordered_map<std::string, const Value*> full_exact;
    // Full names, then the other keys, cleaned as a reading is; the first in
    // list order wins a clash. full: the key is an item's full name.
    struct Normalized {
        const Value* item;
        bool full;
        bool shared = false;  // the full names of two items clean alike
    };
    std::unordered_map<std::string, Normalized> normalized;
    // Cleaned full names for near matching, in list order.
    struct FullName {
        std::u32string name;
        const Value* item;
        const Normalized* key;  // its entry in normalized
        std::size_t zeros;
    };
    std::vector<FullName> full_names;
    // Positions in full_names by zero_skeleton.
    std::unordered_map<std::u32string, std::vector<std::size_t>> zero_skeletons;

    // Room for a text of size bytes, zero-padded: the SIMD scans read whole
    // aligned 16-byte blocks, so the end is padded to cover the last. The
    // values take about as much again; more than that comes from the heap.
    char* reserve_text(std::size_t size) {
        const std::size_t padded = (size + 1 + 15) / 16 * 16 + 16;
        const std::size_t pool_size = size + size / 4 + (64u << 10);
        block = std::make_unique<platform::LargeBuffer>(padded + pool_size);
        pool = std::make_unique<rapidjson::MemoryPoolAllocator<>>(block->data() + padded, pool_size);
        doc = rapidjson::Document(pool.get());
        return block->data();
    }

    void derive_keys() {
        // items_by_id holds every item with an id in list order; items
        // without one are reached through their items_by_name entries.
        struct Named {
            std::string lower;
            const Value* item;
        };
        std::vector<Named> named;
        named.reserve(by_id.entries.size());
        full_exact.reserve(by_id.entries.size());
        for (const auto& entry : by_id.entries) {
            const std::string_view name = string_member(*entry.item, "name");
            if (name.empty()) continue;
            named.push_back({unicode_lower(name), entry.item});
            // Among items of one name the later wins, as in items_by_name.
            full_exact[named.back().lower] = entry.item;
        }
        std::vector<const OrderedIndex::Entry*> other_keys;
        other_keys.reserve(by_name.entries.size());
        for (const auto& entry : by_name.entries) {
            const std::string_view name = string_member(*entry.item, "name");
            std::string lower = unicode_lower(name);
            if (lower != entry.key) {
                other_keys.push_back(&entry);
            } else if (full_exact.try_emplace(lower, entry.item).second) {
                named.push_back({std::move(lower), entry.item});
            }
        }
        normalized.reserve(named.size() + other_keys.size());
        full_names.reserve(named.size());
        for (const auto& n : named) {
            std::string key = normalize_key(n.lower);
            if (key.empty()) continue;
            const Value* item = full_exact.at(n.lower);
            const auto [it, added] = normalized.try_emplace(std::move(key), Normalized{item, true});
            if (added) {
                std::u32string name = to_code_points(it->first);
                const std::size_t zeros = zeros_in(name);
                full_names.push_back({std::move(name), item, &it->second, zeros});
            } else if (it->second.item != item) {
                it->second.shared = true;
            }
        }
        for (std::size_t i = 0; i < full_names.size(); ++i) {
            zero_skeletons[zero_skeleton(full_names[i].name)].push_back(i);
        }
        for (const auto* entry : other_keys) {
            std::string key = normalize_key(entry->key);
            if (!key.empty()) normalized.try_emplace(std::move(key), Normalized{entry->item, false});
        }
    }
};

namespace {

using Snapshot = LocalPriceDB::Snapshot;

void index_object(const Value& root, const char* member, OrderedIndex& index) {
    const auto it = root.FindMember(member);
    if (it == root.MemberEnd()) return;
    if (!it->value.IsObject()) throw std::runtime_error(std::string(member) + " is not an object");
    index.reserve(it->value.MemberCount());
    for (const auto& m : it->value.GetObject()) {
        if (!m.value.IsObject()) {
            throw std::runtime_error(std::string("the item under \"") + m.name.GetString() + "\" in " + member +
                                     " is not an object");
        }
        index.put(std::string(m.name.GetString(), m.name.GetStringLength()), &m.value);
    }
}

std::shared_ptr<Snapshot> read_cache(const std::string& path) {
    auto snap = std::make_shared<Snapshot>();
    const std::filesystem::path file = utf8_path(path);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw std::runtime_error(error.message());
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("not a regular file");
    std::ifstream in(file, std::ios::binary);
    // On Windows a file being replaced cannot be opened for a moment.
    for (int attempt = 0; !in && errno == EACCES && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        in.clear();
        in.open(file, std::ios::binary);
    }
    if (!in) throw std::runtime_error(std::strerror(errno));
    // The size of the file opened, not of the path: the store may replace
    // the file between the two.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) throw std::runtime_error("read error");
    const auto size = static_cast<std::size_t>(end);
    char* text = snap->reserve_text(size);
    in.read(text, static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size || in.bad()) throw std::runtime_error("read error");

    if (const auto result = parse_in_place(snap->doc, text); result.IsError())
        throw std::runtime_error("invalid JSON at byte " + std::to_string(result.Offset()) + ": " +
                                 rapidjson::GetParseError_En(result.Code()));
    if (!snap->doc.IsObject()) throw std::runtime_error("the top level is not an object");
    index_object(snap->doc, "items_by_name", snap->by_name);
    index_object(snap->doc, "items_by_id", snap->by_id);
    const auto last = snap->doc.FindMember("last_update");
    if (last != snap->doc.MemberEnd()) {
        if (!last->value.IsNumber()) throw std::runtime_error("last_update is not a number");
        snap->last_update = last->value.GetDouble();
    }
    snap->derive_keys();
    return snap;
}

// Writes the whole file beside the old one and renames it over it only when
// complete and flushed, so a crash leaves the old or the new file, never half.
void write_cache(const std::string& path, const Snapshot& snap) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++);
    std::FILE* f = platform::create_new_file(temp);
    auto fail = [&](const std::string& what) {
        std::fclose(f);
        platform::remove_file(temp);
        throw std::runtime_error(what);
    };

    std::vector<char> buffer(1 << 16);
    rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
    rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(out);
    writer.SetIndent(' ', 2);
    bool ok = writer.StartObject();
    auto write_index = [&](const char* name, const OrderedIndex& index) {
        ok = ok && writer.Key(name);
        ok = ok && writer.StartObject();
        for (const auto& entry : index.entries) {
            ok = ok && writer.Key(entry.key.data(), static_cast<rapidjson::SizeType>(entry.key.size()));
            ok = ok && entry.item->Accept(writer);
        }
        ok = ok && writer.EndObject();
    };
    write_index("items_by_name", snap.by_name);
    write_index("items_by_id", snap.by_id);
    ok = ok && writer.Key("last_update");
    ok = ok && writer.Double(snap.last_update);
    ok = ok && writer.EndObject();
    out.Flush();
    if (!ok) fail("cannot encode " + temp);
    try {
        platform::flush_to_disk(f);
    } catch (const std::exception& e) {
        fail(std::string(e.what()) + " (" + temp + ")");
    }
    if (std::fclose(f) != 0) {
        const int err = errno;
        platform::remove_file(temp);
        throw std::runtime_error("cannot write " + temp + ": " + std::strerror(err));
    }
    try {
        platform::replace_file(temp, path);
    } catch (...) {
        platform::remove_file(temp);
        throw;
    }
}

}  // namespace

LocalPriceDB::LocalPriceDB(NoLoad, std::string api_url, int update_interval, double timeout_seconds,
                           std::string db_file)
    : api_url_(std::move(api_url)),
      update_interval_(update_interval),
      timeout_seconds_(timeout_seconds),
      db_file_(std::move(db_file)),
      snapshot_(std::make_shared<const Snapshot>()) {}

LocalPriceDB::~LocalPriceDB() {
    stop_auto_update();
    if (update_thread_.joinable()) update_thread_.join();
}

std::unique_ptr<LocalPriceDB> LocalPriceDB::load_read_only(const std::string& path) {
    std::unique_ptr<LocalPriceDB> db(
        new LocalPriceDB(NoLoad{}, std::string(config::TARKOV_API_URL), config::PRICE_UPDATE_INTERVAL, 60.0, path));
    try {
        db->_swap_in(read_cache(path));
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return db;
}

std::shared_ptr<const Snapshot> LocalPriceDB::_snapshot() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return snapshot_;
}

void LocalPriceDB::_swap_in(std::shared_ptr<const Snapshot> next) {
    std::shared_ptr<const Snapshot> old;
    {
        std::lock_guard<std::mutex> lock(snapshot_mutex_);
        old = std::exchange(snapshot_, std::move(next));
    }
    // old is released here, outside the lock.
}

void LocalPriceDB::load_or_create_database() {
    std::error_code ec;
    if (!std::filesystem::exists(db_file_, ec) && !ec) {
        console::line("[INFO] No local database found - loading all items...");
        update_database();
        return;
    }
    console::line("[INFO] Loading local price database...");
    std::shared_ptr<Snapshot> snap;
    try {
        snap = read_cache(db_file_);
    } catch (const std::exception& e) {
        console::line(std::string("[WARNING] Error loading database: ") + e.what());
        console::line("[INFO] Creating new database...");
        update_database();
        return;
    }
    const double age = now_seconds() - snap->last_update;
    const std::size_t count = snap->by_id.entries.size();
    _swap_in(std::move(snap));
    console::line("[INFO] " + std::to_string(count) + " items loaded (age: " +
                  std::to_string(static_cast<long long>(std::nearbyint(age / 60.0))) + " minutes)");
    if (age > update_interval_) {
        console::line("[INFO] Database outdated - starting update...");
        update_database();
    }
}

bool LocalPriceDB::update_database() {
    std::lock_guard<std::mutex> serial(update_mutex_);
    console::line("[INFO] Loading items from Tarkov API...");
    std::size_t count = 0;
    try {
        http::Request request;
        request.url = api_url_;
        request.method = "POST";
        request.headers = {"Content-Type: application/json"};
        request.timeout_seconds = timeout_seconds_;
        request.accept_compressed = true;
        request.max_body_bytes = MAX_ANSWER_BYTES;  // counted after decompression
        {
            rapidjson::StringBuffer body;
            rapidjson::Writer<rapidjson::StringBuffer> writer(body);
            writer.StartObject();
            writer.Key("query");
            writer.String(kQuery);
            writer.EndObject();
            request.body = body.GetString();
        }
        if (!download_) throw std::runtime_error("this store only reads its cache file");
        const auto applied = apply_api_answer(download_(request));
        if (!applied) return false;
        count = *applied;
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Error during API update: ") + e.what());
        return false;
    }
    save_database();
    console::line("[SUCCESS] " + std::to_string(count) + " items loaded and saved!");
    return true;
}

std::optional<std::size_t> LocalPriceDB::apply_api_answer(std::string answer) {
    auto snap = std::make_shared<Snapshot>();
    char* text = snap->reserve_text(answer.size());
    std::memcpy(text, answer.data(), answer.size());
    answer = std::string();
    if (const auto result = parse_in_place(snap->doc, text); result.IsError())
        throw std::runtime_error("the answer is not JSON (byte " + std::to_string(result.Offset()) +
                                 "): " + rapidjson::GetParseError_En(result.Code()));
    if (!snap->doc.IsObject()) throw std::runtime_error("the answer is not a JSON object");
    const auto data = snap->doc.FindMember("data");
    if (data == snap->doc.MemberEnd()) return std::nullopt;
    if (!data->value.IsObject()) {
        throw std::runtime_error(data->value.IsNull() ? "\"data\" is null" : "\"data\" is not an object");
    }
    const auto items = data->value.FindMember("items");
    if (items == data->value.MemberEnd()) return std::nullopt;
    if (!items->value.IsArray()) throw std::runtime_error("\"items\" is not a list");

    const auto list = items->value.GetArray();
    snap->by_id.reserve(list.Size());
    snap->by_name.reserve(list.Size() * 2);
    for (const auto& item : list) {
        if (!item.IsObject()) throw std::runtime_error("an element of \"items\" is not an object");
        std::string id(string_member(item, "id"));
        std::string name = unicode_lower(string_member(item, "name"));
        std::string short_name = unicode_lower(string_member(item, "shortName"));
        if (!id.empty()) snap->by_id.put(std::move(id), &item);
        if (!name.empty()) snap->by_name.put(name, &item);
        if (!short_name.empty() && short_name != name) snap->by_name.put(std::move(short_name), &item);
    }
    snap->last_update = now_seconds();
    snap->derive_keys();
    const std::size_t count = list.Size();
    _swap_in(std::move(snap));
    return count;
}

void LocalPriceDB::save_database() const {
    const auto snap = _snapshot();
    try {
        write_cache(db_file_, *snap);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Error saving database: ") + e.what());
    }
}

void LocalPriceDB::start_auto_update() {
    if (running_.exchange(true)) return;
    // A loop stopped earlier may still be finishing a download.
    if (update_thread_.joinable()) update_thread_.join();
    {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        loop_done_ = false;
    }
    // Printed first so it always comes before the loop's own lines.
    console::line("[INFO] Auto-update started (every " + std::to_string(update_interval_ / 60) + " minutes)");
    update_thread_ = std::thread([this] { _auto_update_loop(); });
}

void LocalPriceDB::stop_auto_update() {
    std::unique_lock<std::mutex> lock(loop_mutex_);
    running_ = false;
    loop_cv_.notify_all();
    if (!update_thread_.joinable()) return;
    if (loop_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return loop_done_; })) {
        lock.unlock();
        update_thread_.join();
    }
}

bool LocalPriceDB::_wait(double seconds) {
    std::unique_lock<std::mutex> lock(loop_mutex_);
    return !loop_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !running_.load(); });
}

void LocalPriceDB::_auto_update_loop() {
    while (running_) {
        const double remaining = update_interval_ - (now_seconds() - last_update());
        if (remaining > 0) {
            _wait(std::min(kMaxWait, remaining));
            continue;
        }
        console::line("\n[AUTO-UPDATE] Updating prices...");
        if (update_database()) {
            console::line("[AUTO-UPDATE] Prices successfully updated!\n");
        } else {
            console::line("[AUTO-UPDATE] Error during update - will retry later\n");
            // last_update is unchanged, so without a pause this would retry at once, forever.
            _wait(kRetryAfterFailure);
        }
    }
    std::lock_guard<std::mutex> lock(loop_mutex_);
    loop_done_ = true;
    loop_cv_.notify_all();
}

namespace {

// The full name nearest a reading of 8 or more characters, within one edit
// per 10 characters; ties go to the first in list order. With unique_only, a
// reading as near to two items names neither.
const Value* nearest_full_name(const Snapshot& snap, const std::string& normalized, bool unique_only) {
    const std::u32string reading = to_code_points(normalized);
    if (reading.size() < 8) return nullptr;
    const std::size_t limit = std::max<std::size_t>(1, reading.size() / 10);
    std::size_t best = limit + 1;
    const Value* best_item = nullptr;
    bool tied = false;
    std::vector<std::size_t> row_a, row_b;
    for (const auto& full : snap.full_names) {
        // Searching within best (not best - 1) finds the ties too.
        const std::size_t bound = unique_only ? std::min(best, limit) : best - 1;
        const std::size_t d = bounded_distance(reading, full.name, full.zeros, bound, row_a, row_b);
        if (d < best) {
            best = d;
            best_item = full.item;
            tied = full.key->shared;
            if (d == 0 && !unique_only) break;
        } else if (d == best && d <= limit && full.item != best_item) {
            tied = true;
        }
    }
    return unique_only && tied ? nullptr : best_item;
}

}  // namespace

const Value* LocalPriceDB::_find(const Snapshot& snap, const std::string& item_name, bool allow_substring) const {
    const std::string key(strip_whitespace(unicode_lower(item_name)));
    if (const auto it = snap.full_exact.find(key); it != snap.full_exact.end()) return it->second;
    if (const Value* exact = snap.by_name.find(key)) return exact;

    // A reading loses characters such as "." and "/" in cleaning, so compare
    // it with the names cleaned the same way before guessing by substrings.
    const std::string normalized = normalize_key(item_name);
    if (!normalized.empty()) {
        const auto it = snap.normalized.find(normalized);
        if (it != snap.normalized.end()) return it->second.item;
        if (const Value* near = nearest_full_name(snap, normalized, false)) return near;
    }
    if (!allow_substring) return nullptr;

    const std::vector<std::string_view> key_words = [&] {
        std::vector<std::string_view> words;
        for (const auto word : split_words(key)) {
            if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
        }
        return words;
    }();
    if (key_words.empty()) return nullptr;  // no candidate could score
    std::size_t best_score = 0;
    const Value* best_item = nullptr;
    for (const auto& entry : snap.by_name.entries) {
        if (entry.key.find(key) == std::string::npos && key.find(entry.key) == std::string::npos) continue;
        const std::size_t score = common_words(entry.key, key_words);
        if (score > best_score) {
            best_score = score;
            best_item = entry.item;
        }
    }
    return best_item;
}

const Value* LocalPriceDB::_full_name_of(const Snapshot& snap, const std::string& text) const {
    const std::string normalized = normalize_key(text);
    if (normalized.empty()) return nullptr;
    // A reading has lost what told such names apart.
    const auto n = snap.normalized.find(normalized);
    if (n != snap.normalized.end() && n->second.shared) return nullptr;
    const Value* exact = nullptr;
    const std::string key(strip_whitespace(unicode_lower(text)));
    if (const auto it = snap.full_exact.find(key); it != snap.full_exact.end()) {
        exact = it->second;
    } else if (n != snap.normalized.end()) {
        if (!n->second.full) return nullptr;
        exact = n->second.item;
    }
    if (!exact) return nearest_full_name(snap, normalized, true);
    // "Dorm room 118 key" is also what "Dorm room 110 key" reads as when its
    // slashed zero is taken for an 8, "Picture 1" what "Picture 10" reads as
    // when it is lost: such a reading names neither.
    const std::u32string reading = to_code_points(normalized);
    if (const auto it = snap.zero_skeletons.find(zero_skeleton(reading)); it != snap.zero_skeletons.end()) {
        std::vector<std::size_t> row_a, row_b;
        for (const std::size_t i : it->second) {
            const auto& other = snap.full_names[i];
            if (other.item != exact && bounded_distance(reading, other.name, other.zeros, 0, row_a, row_b) == 0)
                return nullptr;
        }
    }
    return exact;
}

ItemRecord LocalPriceDB::search_item(const std::string& item_name) const {
    const auto snap = _snapshot();
    const Value* item = _find(*snap, item_name, true);
    return item ? ItemRecord(snap, item) : nullptr;
}

bool LocalPriceDB::names_item(const std::string& text) const {
    const auto snap = _snapshot();
    // The tooltip shows the full name, while a cell's label or a piece of the
    // name read alone could be another item's short name or part of its name.
    // What the check confirms, the search must then find: the same item.
    const Value* item = _full_name_of(*snap, text);
    return item && _find(*snap, text, true) == item;
}

PriceInfo LocalPriceDB::get_price_info(const ItemRecord& item_data) const {
    PriceInfo info;
    info.name = "Unknown";
    info.avg_24h = 0.0;
    info.flea_price = 0.0;
    if (!item_data || !item_data->IsObject()) return info;
    const Value& item = *item_data;
    if (const auto it = item.FindMember("name"); it != item.MemberEnd() && it->value.IsString()) {
        info.name.assign(it->value.GetString(), it->value.GetStringLength());
    }
    info.short_name = std::string(string_member(item, "shortName"));
    info.avg_24h = number_member(item, "avg24hPrice");
    info.flea_price = number_member(item, "lastLowPrice");
    const auto sell = item.FindMember("sellFor");
    if (sell == item.MemberEnd() || !sell->value.IsArray()) return info;
    for (const auto& offer : sell->value.GetArray()) {
        if (!offer.IsObject()) continue;
        const auto vendor = offer.FindMember("vendor");
        if (vendor == offer.MemberEnd() || !vendor->value.IsObject()) continue;
        const std::string_view trader = string_member(vendor->value, "name");
        if (trader.empty()) continue;
        info.trader_prices.push_back({std::string(trader), number_member(offer, "priceRUB")});
    }
    return info;
}

double LocalPriceDB::last_update() const { return _snapshot()->last_update; }

std::size_t LocalPriceDB::item_count() const { return _snapshot()->by_id.entries.size(); }

std::vector<std::string> LocalPriceDB::name_keys() const {
    const auto snap = _snapshot();
    std::vector<std::string> keys;
    for (const auto& entry : snap->by_name.entries) keys.push_back(entry.key);
    return keys;
}

std::vector<std::string> LocalPriceDB::id_keys() const {
    const auto snap = _snapshot();
    std::vector<std::string> keys;
    for (const auto& entry : snap->by_id.entries) keys.push_back(entry.key);
    return keys;
}

ItemRecord LocalPriceDB::item_by_name(const std::string& key) const {
    const auto snap = _snapshot();
    const Value* item = snap->by_name.find(key);
    return item ? ItemRecord(snap, item) : nullptr;
}

ItemRecord LocalPriceDB::item_by_id(const std::string& id) const {
    const auto snap = _snapshot();
    const Value* item = snap->by_id.find(id);
    return item ? ItemRecord(snap, item) : nullptr;
}

GameMode LocalPriceDB::game_mode() const { return GameMode::regular; }

void LocalPriceDB::set_game_mode(GameMode) {}
