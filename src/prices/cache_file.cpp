#include "prices/cache_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

#include "base/json_text.h"
#include "base/paths.h"
#include "prices/file_io.h"
#include "prices/item_events.h"
#include "prices/item_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

[[noreturn]] void damaged(const std::string& what) { throw std::runtime_error(what); }

// The first of the bytes a string ends or escapes at ('"', '\\', a control
// character) from p on; end when none comes before it. Reads whole 16-byte
// blocks: the text is padded past end.
const char* next_in_string(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    for (; p < end; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(block, control), block));
        if (const int mask = _mm_movemask_epi8(hit)) return std::min(end, p + __builtin_ctz(static_cast<unsigned>(mask)));
    }
    return end;
#else
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
    return p;
#endif
}

// The first '"', '{', '}', '[' or ']' from p on; end when none comes before it.
const char* next_structural(const char* p, const char* end) {
#if defined(__SSE2__)
    // '[' and ']' are '{' and '}' without the 0x20 bit.
    const __m128i quote = _mm_set1_epi8('"'), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                  bit = _mm_set1_epi8(0x20);
    for (; p < end; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i folded = _mm_or_si128(block, bit);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(block, quote),
                                         _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        if (const int mask = _mm_movemask_epi8(hit)) return std::min(end, p + __builtin_ctz(static_cast<unsigned>(mask)));
    }
    return end;
#else
    while (p < end && !std::strchr("\"{}[]", *p)) ++p;
    return p;
#endif
}

// The top level of the file, walked by hand. items_by_name is two thirds of
// the file and each of its items is a copy of one in items_by_id: its keys
// and its items' ids are taken, the rest of it is passed over at the speed
// of memchr, and only an item whose id items_by_id lacks is parsed.
class Walker {
public:
    Walker(char* text, std::size_t size) : begin_(text), p_(text), end_(text + size) {}

    [[noreturn]] void fail(const char* reason) const {
        damaged("invalid JSON at byte " + std::to_string(p_ - begin_) + ": " + reason);
    }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool next_is(char c) {
        ws();
        return p_ < end_ && *p_ == c;
    }
    void expect(char c, const char* reason) {
        if (!next_is(c)) fail(reason);
        ++p_;
    }
    bool at_end() {
        ws();
        return p_ >= end_;
    }
    char* here() const { return p_; }
    void move_to(char* at) { p_ = at; }

    // At a '"': past the string; the text between the quotes. A control
    // character (a NUL among them) has no place in one.
    std::string_view pass_string() {
        char* const start = ++p_;
        for (;;) {
            p_ = const_cast<char*>(next_in_string(p_, end_));
            if (p_ >= end_) fail("Missing a closing quotation mark in string.");
            if (*p_ == '"') return {start, static_cast<std::size_t>(p_++ - start)};
            if (*p_ != '\\') fail("Invalid encoding in string.");
            p_ += 2;  // an escape: its second character is never the end
        }
    }

    // A key or other string, unescaped.
    std::string string() {
        std::string unescaped;
        return std::string(string(unescaped));
    }
    // The same, pointing into the text where it has no escape, else into unescaped.
    std::string_view string(std::string& unescaped) {
        if (!next_is('"')) fail("Missing a name for object member.");
        char* const at = p_;
        const std::string_view raw = pass_string();
        if (raw.find('\\') == std::string_view::npos) return raw;
        // Escapes are rare here (the store writes UTF-8 as it is): the parser unescapes.
        struct Capture : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Capture> {
            std::string text;
            bool String(const char* s, rapidjson::SizeType n, bool) {
                text.assign(s, n);
                return true;
            }
        } capture;
        json::Text copy = json::Text::copy_of(std::string_view(at, static_cast<std::size_t>(p_ - at)));
        if (json::read_events(copy, capture).IsError()) {
            p_ = at;
            fail("Invalid escape character in string.");
        }
        unescaped = std::move(capture.text);
        return unescaped;
    }

    // Past one value of any kind. Brackets must pair up; what lies between
    // them is not checked further.
    void pass_value() {
        ws();
        if (p_ >= end_) fail("Invalid value.");
        if (*p_ == '"') {
            pass_string();
            return;
        }
        if (*p_ != '{' && *p_ != '[') {
            const char* start = p_;
            while (p_ < end_ && !std::strchr(",:}] \t\r\n", *p_)) ++p_;
            if (p_ == start) fail("Invalid value.");
            return;
        }
        char open[json::kMaxDepth];
        std::size_t depth = 0;
        for (;;) {
            p_ = const_cast<char*>(next_structural(p_, end_));
            if (p_ >= end_) fail("Missing a closing bracket.");
            const char c = *p_;
            if (c == '"') {
                pass_string();
                continue;
            }
            ++p_;
            if (c == '{' || c == '[') {
                if (depth >= json::kMaxDepth) fail("nested too deep");
                open[depth++] = c == '{' ? '}' : ']';
            } else if (depth == 0 || c != open[--depth]) {
                fail("Mismatched brackets.");
            } else if (depth == 0) {
                return;
            }
        }
    }

    // At an item's '{' in one of the two indexes: past the item. The store
    // writes each item's members one to a line, indented six, and its
    // closing brace on a line of its own, indented four, which is found at
    // once; an item written otherwise is passed over by its brackets.
    void pass_item() {
        static constexpr std::string_view opening = "{\n      \"", indent = "\n    ";
        if (static_cast<std::size_t>(end_ - p_) > opening.size() && std::string_view(p_, opening.size()) == opening) {
            // Closing braces are few: each checked for the indent before it.
            for (char* q = p_ + opening.size();;) {
                q = static_cast<char*>(std::memchr(q, '}', static_cast<std::size_t>(end_ - q)));
                if (!q) break;
                if (std::string_view(q - indent.size(), indent.size()) == indent) {
                    p_ = q + 1;
                    return;
                }
                ++q;
            }
        }
        pass_value();
    }

    // At an object's '{': its first members while they are "id", "name" and
    // "shortName" with plain strings (or null); complete: all three were.
    struct Names {
        std::string_view id;
        std::optional<std::string_view> name, short_name;
        bool complete = false;
    };
    Names peek_names() const {
        Names out;
        const char* q = p_ + 1;
        auto skip_ws = [&] {
            while (q < end_ && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t')) ++q;
        };
        // A plain string (no escape) at q, or none.
        auto plain = [&]() -> std::optional<std::string_view> {
            if (q >= end_ || *q != '"') return std::nullopt;
            const char* start = ++q;
            while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
            if (q >= end_ || *q != '"') return std::nullopt;
            return std::string_view(start, static_cast<std::size_t>(q++ - start));
        };
        int seen = 0;
        for (const std::string_view want : {std::string_view("id"), std::string_view("name"),
                                            std::string_view("shortName")}) {
            skip_ws();
            const auto key = plain();
            if (!key || *key != want) return out;
            skip_ws();
            if (q >= end_ || *q++ != ':') return out;
            skip_ws();
            std::optional<std::string_view> value;
            if (end_ - q >= 4 && std::memcmp(q, "null", 4) == 0) {
                q += 4;
            } else if (!(value = plain())) {
                return out;
            }
            if (want == "id") {
                if (!value) return out;
                out.id = *value;
            } else {
                (want == "name" ? out.name : out.short_name) = value;
            }
            skip_ws();
            if (q >= end_ || (*q != ',' && *q != '}')) return out;
            ++q;
            ++seen;
        }
        out.complete = seen == 3;
        return out;
    }

private:
    char* begin_;
    char* p_;
    char* end_;
};

// An entry of items_by_name or items_by_id, until both are read.
struct Entry {
    std::string_view key;  // into the text, or for a key with escapes into the reader's own copy
    Walker::Names names;
    char* record;
};

// The entries of one of the two indexes: each key, and its record passed over.
std::vector<Entry> read_index(Walker& w, const char* member, std::deque<std::string>& unescaped_keys) {
    std::vector<Entry> entries;
    if (!w.next_is('{')) {
        w.pass_value();
        damaged(std::string(member) + " is not an object");
    }
    w.expect('{', "Invalid value.");
    entries.reserve(1 << 13);
    if (w.next_is('}')) {
        w.expect('}', "");
        return entries;
    }
    for (;;) {
        std::string unescaped;
        std::string_view key = w.string(unescaped);
        if (key.data() == unescaped.data()) key = unescaped_keys.emplace_back(std::move(unescaped));
        w.expect(':', "Missing a colon after a name of object member.");
        if (!w.next_is('{')) {
            w.pass_value();
            damaged("the item under \"" + std::string(key) + "\" in " + member + " is not an object");
        }
        char* start = w.here();
        Walker::Names names = w.peek_names();
        w.pass_item();
        entries.push_back({key, names, start});
        if (w.next_is(',')) {
            w.expect(',', "");
            continue;
        }
        w.expect('}', "Missing a comma or '}' after an object member.");
        return entries;
    }
}

double read_last_update(Walker& w) {
    struct Capture : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Capture> {
        bool number = false;
        double value = 0;
        bool Default() { return true; }
        bool Int(int v) { return set(v); }
        bool Uint(unsigned v) { return set(v); }
        bool Int64(std::int64_t v) { return set(static_cast<double>(v)); }
        bool Uint64(std::uint64_t v) { return set(static_cast<double>(v)); }
        bool Double(double v) { return set(v); }
        bool set(double v) {
            number = true;
            value = v;
            return true;
        }
    } capture;
    w.ws();
    std::size_t consumed = 0;
    bool too_deep = false;
    const auto r = json::read_value_events(w.here(), capture, consumed, &too_deep);
    if (too_deep) damaged("nested more than " + std::to_string(json::kMaxDepth) + " levels deep");
    if (r.IsError()) {
        w.move_to(w.here() + r.Offset());
        w.fail(json::error_reason(r));
    }
    w.move_to(w.here() + consumed);
    if (!capture.number) damaged("last_update is not a number");
    return capture.value;
}

// A top level that is no object: a document of another kind, or no JSON at all.
[[noreturn]] void not_an_object(json::Text& text) {
    rapidjson::Document doc;
    if (const auto r = json::parse_in_place(doc, text); r.IsError()) damaged(json::describe_error(r));
    damaged("the top level is not an object");
}

// The item of an entry: its id and names now, the rest when it is needed.
// One whose names could not be peeked at is read whole at once.
const Item* item_of(PriceSnapshot& snap, const Entry& entry, const std::string& index) {
    Item& item = snap.items.emplace_back();
    if (entry.names.complete) {
        item.id = std::string(entry.names.id);
        if (entry.names.name) item.name = std::string(*entry.names.name);
        if (entry.names.short_name) item.short_name = std::string(*entry.names.short_name);
        snap.read_later(&item, entry.record);
    } else if (!read_record(entry.record, item)) {
        damaged("the item under \"" + std::string(entry.key) + "\" in " + index + " is damaged");
    }
    return &item;
}

}  // namespace

std::shared_ptr<PriceSnapshot> read_cache(const std::string& path) {
    json::Text file = read_file_text(path);
    // Room for the items at once: each is written about 2.4 kB long, in
    // two copies or three.
    auto snap = std::make_shared<PriceSnapshot>(file.size() / 2400);
    // The records point into the text, which the snapshot keeps.
    json::Text& text = snap->keep_text(std::move(file));
    Walker w(text.data(), text.size());
    if (w.at_end()) w.fail("The document is empty.");
    if (!w.next_is('{')) not_an_object(text);
    w.expect('{', "");
    std::vector<Entry> names, ids;
    std::deque<std::string> unescaped_keys;
    double last_update = 0;
    bool saw_names = false, saw_ids = false, saw_time = false;
    if (!w.next_is('}')) {
        for (;;) {
            const std::string key = w.string();
            w.expect(':', "Missing a colon after a name of object member.");
            // The first of a member named twice is the one read, as a parser's lookup finds it.
            if (key == "items_by_name" && !saw_names) {
                saw_names = true;
                names = read_index(w, "items_by_name", unescaped_keys);
            } else if (key == "items_by_id" && !saw_ids) {
                saw_ids = true;
                ids = read_index(w, "items_by_id", unescaped_keys);
            } else if (key == "last_update" && !saw_time) {
                saw_time = true;
                last_update = read_last_update(w);
            } else {
                w.pass_value();
            }
            if (w.next_is(',')) {
                w.expect(',', "");
                continue;
            }
            w.expect('}', "Missing a comma or '}' after an object member.");
            break;
        }
    } else {
        w.expect('}', "");
    }
    if (!w.at_end()) w.fail("The document root must not be followed by other values.");
    snap->last_update = last_update;

    // Each item of items_by_name is a copy of the one of its id in
    // items_by_id: it is found by that id, and read only when that lacks it.
    snap->by_id.reserve(ids.size());
    std::unordered_map<std::string_view, const Item*> by_item_id;
    by_item_id.reserve(ids.size());
    for (const Entry& entry : ids) {
        const Item* item = item_of(*snap, entry, "items_by_id");
        snap->by_id.put(entry.key, item);
        if (!item->id.empty()) by_item_id.emplace(item->id, item);
    }
    snap->by_name.reserve(names.size());
    for (const Entry& entry : names) {
        const auto same = entry.names.id.empty() ? by_item_id.end() : by_item_id.find(entry.names.id);
        snap->by_name.put(entry.key, same != by_item_id.end() ? same->second : item_of(*snap, entry, "items_by_name"));
    }
    return snap;
}

namespace {

// Always the same width (until the year 2286), so a later time can be
// written over an earlier one in place. As long as it takes: a damaged cache
// can hold any number ("%.6f" of 1e300 is over 300 characters).
std::string time_text(double last_update) {
    const int length = std::snprintf(nullptr, 0, "%.6f", last_update);
    if (length <= 0) return "0.000000";
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.6f", last_update);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

void write_cache(const std::string& path, const PriceSnapshot& snap, double last_update) {
    snap.read_all();
    write_replacing(path, [&](std::FILE* f) {
        std::vector<char> buffer(1 << 16);
        rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
        rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(out);
        writer.SetIndent(' ', 2);
        bool ok = writer.StartObject();
        auto write_index = [&](const char* name, const OrderedIndex& index, bool with_traders) {
            ok = ok && writer.Key(name);
            ok = ok && writer.StartObject();
            for (const auto& entry : index.entries) {
                ok = ok && writer.Key(entry.key.data(), static_cast<rapidjson::SizeType>(entry.key.size()));
                ok = ok && item_record::write(writer, *entry.item, with_traders);
            }
            ok = ok && writer.EndObject();
        };
        // The by-name copies are read by their ids only: what the model
        // alone needs goes with the one by id.
        write_index("items_by_name", snap.by_name, false);
        write_index("items_by_id", snap.by_id, true);
        ok = ok && writer.Key("last_update");
        const std::string time = time_text(last_update);
        ok = ok && writer.RawValue(time.data(), time.size(), rapidjson::kNumberType);
        ok = ok && writer.EndObject();
        out.Flush();
        return ok;
    });
}

bool update_cache_time(const std::string& path, double last_update) {
    std::fstream file(utf8_path(path), std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    const std::streamoff tail_size = std::min<std::streamoff>(size, 64);
    if (size <= 0 || !file) return false;
    std::string tail(static_cast<std::size_t>(tail_size), '\0');
    file.seekg(size - tail_size);
    file.read(tail.data(), tail_size);
    if (!file) return false;
    const std::string key = "\"last_update\": ";
    const std::size_t at = tail.rfind(key);
    if (at == std::string::npos || tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\n}") != 0) return false;
    const std::size_t number = at + key.size();
    const std::size_t length = tail.size() - 2 - number;
    const std::string time = time_text(last_update);
    if (time.size() != length || tail.find_first_not_of("0123456789.", number) != tail.size() - 2) return false;
    file.seekp(size - tail_size + static_cast<std::streamoff>(number));
    file.write(time.data(), static_cast<std::streamsize>(time.size()));
    file.flush();
    return static_cast<bool>(file);
}
