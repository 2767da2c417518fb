#include "prices/cache_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "base/paths.h"
#include "platform/platform.h"
#include "prices/json_text.h"

using rapidjson::Value;

namespace {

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

// The whole file into a padded block of snap. On Windows a file being
// replaced cannot be opened for a moment.
char* read_whole_file(const std::string& path, PriceSnapshot& snap) {
    const std::filesystem::path file = utf8_path(path);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw std::runtime_error(error.message());
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("not a regular file");
    std::ifstream in(file, std::ios::binary);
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
    char* text = snap.reserve_text(size);
    in.read(text, static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size || in.bad()) throw std::runtime_error("read error");
    return text;
}

// Writes through write(f) into a new file beside path and moves it over
// path once complete and flushed.
void write_replacing(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++);
    std::FILE* f = platform::create_new_file(temp);
    auto fail = [&](const std::string& what) {
        std::fclose(f);
        platform::remove_file(temp);
        throw std::runtime_error(what);
    };
    if (!write(f)) fail("cannot encode " + temp);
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

std::shared_ptr<PriceSnapshot> read_cache(const std::string& path) {
    auto snap = std::make_shared<PriceSnapshot>();
    char* text = read_whole_file(path, *snap);
    if (const auto result = parse_in_place(snap->doc, text); result.IsError())
        throw std::runtime_error(describe_parse_error(result));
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
    write_replacing(path, [&](std::FILE* f) {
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

namespace {

// "price_database.json" -> "price_database.NAME.json".
std::string side_file(const std::string& db_file, const char* name) {
    const std::string suffix = ".json";
    if (db_file.size() > suffix.size() && db_file.compare(db_file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return db_file.substr(0, db_file.size() - suffix.size()) + "." + name + ".json";
    return db_file + "." + name + ".json";
}

}  // namespace

std::string validators_file(const std::string& db_file) { return side_file(db_file, "validators"); }

std::string extras_file(const std::string& db_file) { return side_file(db_file, "extras"); }

ListExtras read_extras(const std::string& path) {
    ListExtras extras;
    try {
        PriceSnapshot scratch;
        char* text = read_whole_file(path, scratch);
        if (parse_in_place(scratch.doc, text).IsError() || !scratch.doc.IsObject()) return {};
        const auto& doc = scratch.doc;
        if (const auto m = doc.FindMember("fleaMarket"); m != doc.MemberEnd() && m->value.IsObject()) {
            const auto offer = m->value.FindMember("sellOfferFeeRate");
            const auto requirement = m->value.FindMember("sellRequirementFeeRate");
            if (offer != m->value.MemberEnd() && offer->value.IsNumber() && requirement != m->value.MemberEnd() &&
                requirement->value.IsNumber())
                extras.rates = FleaRates{offer->value.GetDouble(), requirement->value.GetDouble()};
        }
        if (const auto m = doc.FindMember("needs"); m != doc.MemberEnd() && m->value.IsObject()) {
            NeedsIndex needs;
            needs.reserve(m->value.MemberCount());
            for (const auto& item : m->value.GetObject()) {
                const auto& n = item.value;
                if (!n.IsArray() || n.Size() != 5) return {};
                for (const auto& count : n.GetArray())
                    if (!count.IsInt64()) return {};
                needs.emplace(item.name.GetString(), ItemNeeds{n[0].GetInt64(), n[1].GetInt64(), n[2].GetInt64(),
                                                               n[3].GetInt64(), n[4].GetInt64()});
            }
            extras.needs = std::move(needs);
        }
    } catch (const std::exception&) {
        return {};
    }
    return extras;
}

void write_extras(const std::string& path, const ListExtras& extras) {
    write_replacing(path, [&](std::FILE* f) {
        std::vector<char> buffer(1 << 14);
        rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
        rapidjson::Writer<rapidjson::FileWriteStream> writer(out);
        bool ok = writer.StartObject();
        if (extras.rates) {
            ok = ok && writer.Key("fleaMarket") && writer.StartObject();
            ok = ok && writer.Key("sellOfferFeeRate") && writer.Double(extras.rates->offer);
            ok = ok && writer.Key("sellRequirementFeeRate") && writer.Double(extras.rates->requirement);
            ok = ok && writer.EndObject();
        }
        if (extras.needs) {
            // By id, in a stable order, so an unchanged index writes the same bytes.
            std::vector<const NeedsIndex::value_type*> sorted;
            sorted.reserve(extras.needs->size());
            for (const auto& entry : *extras.needs) sorted.push_back(&entry);
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
            ok = ok && writer.Key("needs") && writer.StartObject();
            for (const auto* entry : sorted) {
                const ItemNeeds& n = entry->second;
                ok = ok && writer.Key(entry->first.data(), static_cast<rapidjson::SizeType>(entry->first.size())) &&
                     writer.StartArray();
                for (const long long v : {n.quests, n.quests_fir, n.kappa, n.hideout, n.hideout_fir})
                    ok = ok && writer.Int64(v);
                ok = ok && writer.EndArray();
            }
            ok = ok && writer.EndObject();
        }
        ok = ok && writer.EndObject();
        out.Flush();
        return ok;
    });
}

SourceValidators read_validators(const std::string& path) {
    SourceValidators v;
    try {
        PriceSnapshot scratch;
        char* text = read_whole_file(path, scratch);
        if (parse_in_place(scratch.doc, text).IsError() || !scratch.doc.IsObject()) return {};
        const auto last = scratch.doc.FindMember("last_update");
        const auto files = scratch.doc.FindMember("files");
        if (last == scratch.doc.MemberEnd() || !last->value.IsNumber()) return {};
        if (files == scratch.doc.MemberEnd() || !files->value.IsObject()) return {};
        v.last_update = last->value.GetDouble();
        for (const auto& m : files->value.GetObject()) {
            if (!m.value.IsObject()) continue;
            FileValidators f;
            if (const auto e = m.value.FindMember("etag"); e != m.value.MemberEnd() && e->value.IsString())
                f.etag = e->value.GetString();
            if (const auto l = m.value.FindMember("last_modified"); l != m.value.MemberEnd() && l->value.IsString())
                f.last_modified = l->value.GetString();
            v.files.emplace(m.name.GetString(), std::move(f));
        }
    } catch (const std::exception&) {
        return {};
    }
    return v;
}

void write_validators(const std::string& path, const SourceValidators& validators) {
    write_replacing(path, [&](std::FILE* f) {
        std::vector<char> buffer(1 << 12);
        rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
        rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(out);
        writer.SetIndent(' ', 2);
        bool ok = writer.StartObject();
        ok = ok && writer.Key("last_update") && writer.Double(validators.last_update);
        ok = ok && writer.Key("files") && writer.StartObject();
        for (const auto& [url, v] : validators.files) {
            ok = ok && writer.Key(url) && writer.StartObject();
            ok = ok && writer.Key("etag") && writer.String(v.etag);
            ok = ok && writer.Key("last_modified") && writer.String(v.last_modified);
            ok = ok && writer.EndObject();
        }
        ok = ok && writer.EndObject() && writer.EndObject();
        out.Flush();
        return ok;
    });
}

std::string names_file(const std::string& db_file, std::string_view language) {
    return side_file(db_file, ("names_" + std::string(language)).c_str());
}

std::shared_ptr<LocalNames> read_names_file(const std::string& path, std::string_view language) {
    try {
        PriceSnapshot scratch;
        char* text = read_whole_file(path, scratch);
        if (parse_in_place(scratch.doc, text).IsError() || !scratch.doc.IsObject()) return nullptr;
        const auto& doc = scratch.doc;
        const auto lang = doc.FindMember("language");
        const auto list = doc.FindMember("names");
        if (lang == doc.MemberEnd() || !lang->value.IsString() || lang->value.GetString() != language) return nullptr;
        if (list == doc.MemberEnd() || !list->value.IsObject()) return nullptr;
        auto names = std::make_shared<LocalNames>();
        names->language = std::string(language);
        names->by_id.reserve(list->value.MemberCount());
        for (const auto& item : list->value.GetObject()) {
            const auto& n = item.value;
            if (!n.IsArray() || n.Size() != 2 || !n[0].IsString() || !n[1].IsString()) return nullptr;
            names->by_id.emplace(item.name.GetString(), LocalNames::Names{n[0].GetString(), n[1].GetString()});
        }
        return names->by_id.empty() ? nullptr : names;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void write_names_file(const std::string& path, const LocalNames& names) {
    write_replacing(path, [&](std::FILE* f) {
        std::vector<char> buffer(1 << 14);
        rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
        rapidjson::Writer<rapidjson::FileWriteStream> writer(out);
        // By id, so the same names write the same bytes.
        std::vector<const std::pair<const std::string, LocalNames::Names>*> sorted;
        sorted.reserve(names.by_id.size());
        for (const auto& entry : names.by_id) sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        bool ok = writer.StartObject() && writer.Key("language") &&
                  writer.String(names.language.data(), static_cast<rapidjson::SizeType>(names.language.size()));
        ok = ok && writer.Key("names") && writer.StartObject();
        for (const auto* entry : sorted) {
            const auto& [name, short_name] = entry->second;
            ok = ok && writer.Key(entry->first.data(), static_cast<rapidjson::SizeType>(entry->first.size())) &&
                 writer.StartArray() && writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size())) &&
                 writer.String(short_name.data(), static_cast<rapidjson::SizeType>(short_name.size())) &&
                 writer.EndArray();
        }
        ok = ok && writer.EndObject() && writer.EndObject();
        out.Flush();
        return ok;
    });
}
