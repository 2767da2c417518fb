/*
 * Reads and writes the small JSON files kept beside the price cache: validators, extras and local
 * names. Paths are derived from the cache file's name, and the readers share one loader that turns
 * a missing or malformed file into null, which they pass on as an empty or null result. Each
 * reader checks types before taking values, since RapidJSON's getters require the right type. The
 * writers mirror the readers' layout by position, so the order of numbers in an array must change
 * on both sides together. They stream through write_replacing and report success as a bool.
 */
#include "prices/side_files.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "prices/file_io.h"

namespace {

// "price_database.json" -> "price_database.NAME.json".
std::string side_file(const std::string& db_file, const char* name) {
    // Only a name longer than the suffix loses it: "prices.db" with "extras" gives
    // "prices.db.extras.json", and a file called just ".json" gives ".json.extras.json".
    const std::string suffix = ".json";
    if (db_file.size() > suffix.size() && db_file.compare(db_file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return db_file.substr(0, db_file.size() - suffix.size()) + "." + name + ".json";
    return db_file + "." + name + ".json";
}

// A side file's document, or none when it is missing or damaged.
std::unique_ptr<json::Parsed> read_side(const std::string& path) {
    // Text and document share one heap object because the in-place parse leaves the document's
    // strings pointing into the text. Callers must keep the returned pointer for as long as they
    // read values from it.
    try {
        auto parsed = std::make_unique<json::Parsed>();
        parsed->text = read_file_text(path);
        parsed->result = json::parse_in_place(parsed->doc, parsed->text);
        if (!parsed->ok() || !parsed->doc.IsObject()) return nullptr;
        return parsed;
    } catch (const std::exception&) {
        // A file that cannot be read ends like a damaged one, so callers have a single case to
        // handle.
        return nullptr;
    }
}

// What barters and crafts want, as the extras keep it:
// {"counts": {id: [barters, crafts, bartered_from, crafted_from]},
//  "crafts": [[station, level, duration, product, count, [[item, count, tool], ...]], ...]}.
// None when it is damaged.
std::optional<UsesIndex> read_uses(const rapidjson::Value& v) {
    if (!v.IsObject()) return std::nullopt;
    const auto counts = v.FindMember("counts");
    const auto crafts = v.FindMember("crafts");
    if (counts == v.MemberEnd() || !counts->value.IsObject() || crafts == v.MemberEnd() || !crafts->value.IsArray())
        return std::nullopt;
    UsesIndex uses;
    for (const auto& item : counts->value.GetObject()) {
        const auto& n = item.value;
        // One entry of the wrong shape rejects the whole index, so that uses are either complete
        // or not known, never partly filled.
        if (!n.IsArray() || n.Size() != 4) return std::nullopt;
        for (const auto& count : n.GetArray())
            if (!count.IsInt()) return std::nullopt;
        uses.counts[item.name.GetString()] = {n[0].GetInt(), n[1].GetInt(), n[2].GetInt(), n[3].GetInt()};
    }
    for (const auto& c : crafts->value.GetArray()) {
        // Duration and count may be stored as whole numbers: IsNumber accepts both kinds and
        // GetDouble converts them. The level must be an integer.
        if (!c.IsArray() || c.Size() != 6 || !c[0].IsString() || !c[1].IsInt() || !c[2].IsNumber() || !c[3].IsString() ||
            !c[4].IsNumber() || !c[5].IsArray())
            return std::nullopt;
        // The empty braces stand for the inputs, which the struct holds before the product while
        // the file has them last. The loop below fills them.
        Craft craft{c[0].GetString(), c[1].GetInt(), c[2].GetDouble(), {}, c[3].GetString(), c[4].GetDouble()};
        for (const auto& input : c[5].GetArray()) {
            if (!input.IsArray() || input.Size() != 3 || !input[0].IsString() || !input[1].IsNumber() ||
                !input[2].IsBool())
                return std::nullopt;
            craft.inputs.push_back({input[0].GetString(), input[1].GetDouble(), input[2].GetBool()});
        }
        uses.crafts.push_back(std::move(craft));
    }
    // Called once the list of crafts is complete. The file holds only counts and crafts, so
    // whatever this derives from them is made anew on each read.
    uses.index_crafts();
    return uses;
}

template <class Writer>
bool write_uses(Writer& w, const UsesIndex& uses) {
    // Passes the length, so a string is written whole even with a zero byte inside. It serves for
    // keys as well, because RapidJSON's writer treats a string in key position as the key.
    auto text = [&](const std::string& s) { return w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    // By id, so unchanged uses write the same bytes.
    std::vector<const std::pair<const std::string, UseCounts>*> sorted;
    // Pointers to the map's own entries avoid copying them; the map must not change until the
    // writing is done.
    for (const auto& entry : uses.counts) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    // From here on ok short-circuits: after the first failed call nothing more is written and the
    // failure reaches the caller.
    bool ok = w.StartObject() && w.Key("counts") && w.StartObject();
    for (const auto* entry : sorted) {
        const UseCounts& n = entry->second;
        // The four counts go out in the order read_uses takes them back by index. An item with 2
        // barters, 1 craft and no sources becomes [2, 1, 0, 0].
        ok = ok && text(entry->first) && w.StartArray() && w.Int(n.barters) && w.Int(n.crafts) &&
             w.Int(n.bartered_from) && w.Int(n.crafted_from) && w.EndArray();
    }
    ok = ok && w.EndObject() && w.Key("crafts") && w.StartArray();
    for (const Craft& c : uses.crafts) {
        // Six elements per craft, with the inputs as a nested array at the end; read_uses rejects
        // any other size.
        ok = ok && w.StartArray() && text(c.station) && w.Int(c.level) && w.Double(c.duration) && text(c.product) &&
             w.Double(c.product_count) && w.StartArray();
        for (const CraftInput& input : c.inputs)
            ok = ok && w.StartArray() && text(input.item) && w.Double(input.count) && w.Bool(input.tool) && w.EndArray();
        ok = ok && w.EndArray() && w.EndArray();
    }
    return ok && w.EndArray() && w.EndObject();
}

// The rule the needs were counted by: needs an older program counted
// (every item of a hand-over of choice as if it were wanted whole) are not
// known, and are asked for again.
constexpr int kNeedsRule = 2;

}  // namespace

std::string validators_file(const std::string& db_file) { return side_file(db_file, "validators"); }

std::string extras_file(const std::string& db_file) { return side_file(db_file, "extras"); }

// The sections are read apart, so a missing one leaves only its own member none. Malformed needs
// are stricter and give up the whole result.
ListExtras read_extras(const std::string& path) {
    ListExtras extras;
    const auto parsed = read_side(path);
    if (!parsed) return extras;
    const auto& doc = parsed->doc;
    {
        if (const auto m = doc.FindMember("fleaMarket"); m != doc.MemberEnd() && m->value.IsObject()) {
            const auto offer = m->value.FindMember("sellOfferFeeRate");
            const auto requirement = m->value.FindMember("sellRequirementFeeRate");
            // Both rates must be there as numbers. One alone is dropped, since a FleaRates built
            // from it would have a made-up half.
            if (offer != m->value.MemberEnd() && offer->value.IsNumber() && requirement != m->value.MemberEnd() &&
                requirement->value.IsNumber())
                extras.rates = FleaRates{offer->value.GetDouble(), requirement->value.GetDouble()};
        }
        const auto rule = doc.FindMember("needsRule");
        // A missing or different rule leaves the needs none, while the rates and uses in the same
        // file are still read.
        const bool current_rule = rule != doc.MemberEnd() && rule->value.IsInt() && rule->value.GetInt() == kNeedsRule;
        if (const auto m = doc.FindMember("needs"); current_rule && m != doc.MemberEnd() && m->value.IsObject()) {
            NeedsIndex needs;
            needs.reserve(m->value.MemberCount());
            for (const auto& item : m->value.GetObject()) {
                const auto& n = item.value;
                // Returns a fresh ListExtras, which drops the rates read above as well.
                if (!n.IsArray() || n.Size() != 5) return {};
                for (const auto& count : n.GetArray())
                    if (!count.IsInt64()) return {};
                // A repeated id overwrites the earlier numbers, so its last entry counts.
                ItemNeeds& entry = needs[item.name.GetString()];
                entry.quests = n[0].GetInt64();
                entry.quests_fir = n[1].GetInt64();
                entry.kappa = n[2].GetInt64();
                entry.hideout = n[3].GetInt64();
                entry.hideout_fir = n[4].GetInt64();
            }
            // Apart, so that a program that knows no choices reads the rest.
            if (const auto c = doc.FindMember("questsChoice"); c != doc.MemberEnd() && c->value.IsObject()) {
                for (const auto& item : c->value.GetObject()) {
                    if (!item.value.IsInt64()) return {};
                    // Indexing creates the entry when an id occurs only under questsChoice; its
                    // other counts then keep their defaults.
                    needs[item.name.GetString()].quests_choice = item.value.GetInt64();
                }
            }
            // Moved in only after both sections were read, so the choices are already merged when
            // the needs become visible.
            extras.needs = std::move(needs);
        }
        if (const auto m = doc.FindMember("uses"); m != doc.MemberEnd()) extras.uses = read_uses(m->value);
    }
    return extras;
}

// Members that are none leave their keys out, and read_extras turns a missing key back into none,
// so "not known" survives a round trip.
void write_extras(const std::string& path, const ListExtras& extras) {
    write_replacing(path, [&](std::FILE* f) {
        // Declared before the stream, which writes into it and must not outlive it.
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
                // The reader takes these five by position. Quests 3, of them 1 in quests_fir,
                // kappa 0, hideout 2 and hideout_fir 0 are written as [3, 1, 0, 2, 0].
                for (const long long v : {n.quests, n.quests_fir, n.kappa, n.hideout, n.hideout_fir})
                    ok = ok && writer.Int64(v);
                ok = ok && writer.EndArray();
            }
            ok = ok && writer.EndObject();
            ok = ok && writer.Key("questsChoice") && writer.StartObject();
            for (const auto* entry : sorted) {
                // Zeros are left out to keep the section short; the reader then leaves
                // quests_choice at its default.
                if (entry->second.quests_choice == 0) continue;
                ok = ok && writer.Key(entry->first.data(), static_cast<rapidjson::SizeType>(entry->first.size())) &&
                     writer.Int64(entry->second.quests_choice);
            }
            ok = ok && writer.EndObject();
            // Must go out together with the needs: without it read_extras ignores them. Raise the
            // constant whenever the counts change their meaning, or files counted the old way
            // would still be accepted.
            ok = ok && writer.Key("needsRule") && writer.Int(kNeedsRule);
        }
        if (extras.uses) ok = ok && writer.Key("uses") && write_uses(writer, *extras.uses);
        ok = ok && writer.EndObject();
        // FileWriteStream does not write its remaining bytes when destroyed, so they must be
        // flushed before the buffer goes.
        out.Flush();
        return ok;
    });
}

// Both last_update and files are required, because validators without the time of their cache
// could not be matched to it. If either is missing, the result is empty.
SourceValidators read_validators(const std::string& path) {
    SourceValidators v;
    const auto parsed = read_side(path);
    if (!parsed) return v;
    const auto& doc = parsed->doc;
    {
        const auto last = doc.FindMember("last_update");
        const auto files = doc.FindMember("files");
        if (last == doc.MemberEnd() || !last->value.IsNumber()) return {};
        if (files == doc.MemberEnd() || !files->value.IsObject()) return {};
        v.last_update = last->value.GetDouble();
        for (const auto& m : files->value.GetObject()) {
            // A malformed entry costs only its own address; the others are kept.
            if (!m.value.IsObject()) continue;
            FileValidators f;
            if (const auto e = m.value.FindMember("etag"); e != m.value.MemberEnd() && e->value.IsString())
                f.etag = e->value.GetString();
            if (const auto l = m.value.FindMember("last_modified"); l != m.value.MemberEnd() && l->value.IsString())
                f.last_modified = l->value.GetString();
            // Unlike the indexing in read_extras, emplace keeps the first entry of a repeated
            // address.
            v.files.emplace(m.name.GetString(), std::move(f));
        }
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
        // The map is already ordered by address, so no sorting is needed for a stable file.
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
    // The joined string is a temporary that lives until the call returns, which is long enough for
    // the pointer passed to side_file.
    return side_file(db_file, ("names_" + std::string(language)).c_str());
}

std::shared_ptr<LocalNames> read_names_file(const std::string& path, std::string_view language) {
    const auto parsed = read_side(path);
    if (!parsed) return nullptr;
    const auto& doc = parsed->doc;
    {
        const auto lang = doc.FindMember("language");
        const auto list = doc.FindMember("names");
        // The language is checked inside the file too, so a copied or renamed file cannot supply
        // names of another language.
        if (lang == doc.MemberEnd() || !lang->value.IsString() || lang->value.GetString() != language) return nullptr;
        if (list == doc.MemberEnd() || !list->value.IsObject()) return nullptr;
        auto names = std::make_shared<LocalNames>();
        names->language = std::string(language);
        names->by_id.reserve(list->value.MemberCount());
        for (const auto& item : list->value.GetObject()) {
            const auto& n = item.value;
            // One malformed pair rejects the whole file, so names are not partly translated
            // because of damage.
            if (!n.IsArray() || n.Size() != 2 || !n[0].IsString() || !n[1].IsString()) return nullptr;
            names->by_id.emplace(item.name.GetString(), LocalNames::Names{n[0].GetString(), n[1].GetString()});
        }
        // A file without names counts as none, so a caller that gets a pointer has at least one
        // name.
        return names->by_id.empty() ? nullptr : names;
    }
}

// Writes {"language": "ru", "names": {id: [name, short_name]}}, the pair in the order
// read_names_file expects.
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
