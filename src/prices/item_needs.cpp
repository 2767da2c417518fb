#include "prices/item_needs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include <rapidjson/document.h>

#include "prices/json_text.h"

using rapidjson::Value;

namespace {

// One file's text and its parse, which points into the text.
struct Parsed {
    std::string file;
    std::string text;
    rapidjson::Document doc;

    Parsed(std::string name, std::string_view body) : file(std::move(name)) {
        // parse_in_place reads whole 16-byte blocks, so the copy is padded.
        text.reserve(body.size() + 64);
        text.assign(body);
        text.append(64, '\0');
        rapidjson::ParseResult r;
        try {
            r = parse_in_place(doc, text.data());
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (r.IsError()) fail(describe_parse_error(r));
    }
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(file + ": " + what); }

    // The document's "data" object.
    const Value& data() const {
        if (doc.IsObject()) {
            const auto d = doc.FindMember("data");
            if (d != doc.MemberEnd() && d->value.IsObject()) return d->value;
        }
        fail("no \"data\" object");
    }
};

const Value* member(const Value& object, const char* name) {
    const auto m = object.FindMember(name);
    return m == object.MemberEnd() ? nullptr : &m->value;
}

bool is_true(const Value& object, const char* name) {
    const Value* v = member(object, name);
    return v && v->IsTrue();
}

std::string_view text_of(const Value& v) { return {v.GetString(), v.GetStringLength()}; }

// A positive count, or none (0).
long long count_of(const Value& object) {
    const Value* c = member(object, "count");
    if (!c || !c->IsNumber()) return 0;
    const double n = c->GetDouble();
    return n >= 1 && n < 1e15 ? std::llround(n) : 0;
}

ItemNeeds& slot(NeedsIndex& needs, const Value& id) { return needs[std::string(id.GetString(), id.GetStringLength())]; }

void add_tasks(NeedsIndex& needs, const Parsed& tasks_file, const Parsed& names_file, GameMode mode) {
    const Value* tasks = member(tasks_file.data(), "tasks");
    if (!tasks || !tasks->IsObject()) tasks_file.fail("no data.tasks object");
    const Value& names = names_file.data();
    const std::string_view other_zone = mode == GameMode::pve ? "[PVP ZONE]" : "[PVE ZONE]";

    for (const auto& t : tasks->GetObject()) {
        const Value& task = t.value;
        if (!task.IsObject()) continue;
        // The name is a key into the names file; a name that is no key is
        // the name itself.
        if (const Value* key = member(task, "name"); key && key->IsString()) {
            const Value* english = member(names, key->GetString());
            const std::string_view name = english && english->IsString() ? text_of(*english) : text_of(*key);
            if (name.find(other_zone) != std::string_view::npos) continue;
        }
        const Value* objectives = member(task, "objectives");
        if (!objectives || !objectives->IsArray()) continue;
        const bool kappa = is_true(task, "kappaRequired");
        for (const auto& o : objectives->GetArray()) {
            if (!o.IsObject()) continue;
            // A found-in-raid hand-over is a findItem and a giveItem for the
            // same items: the giveItem alone is the need.
            const Value* type = member(o, "type");
            if (!type || !type->IsString() || text_of(*type) != "giveItem" || is_true(o, "optional")) continue;
            const Value* items = member(o, "items");
            const long long count = count_of(o);
            if (!items || !items->IsArray() || count == 0) continue;
            const bool fir = is_true(o, "foundInRaid");
            // "Any of these": each listed item could be the one handed over.
            for (const auto& id : items->GetArray()) {
                if (!id.IsString()) continue;
                ItemNeeds& n = slot(needs, id);
                n.quests += count;
                if (fir) n.quests_fir += count;
                if (kappa) n.kappa += count;
            }
        }
    }
}

void add_hideout(NeedsIndex& needs, const Parsed& hideout_file) {
    for (const auto& s : hideout_file.data().GetObject()) {
        if (!s.value.IsObject()) continue;
        const Value* levels = member(s.value, "levels");
        if (!levels || !levels->IsArray()) continue;
        for (const auto& level : levels->GetArray()) {
            if (!level.IsObject()) continue;
            const Value* requirements = member(level, "itemRequirements");
            if (!requirements || !requirements->IsArray()) continue;
            for (const auto& r : requirements->GetArray()) {
                if (!r.IsObject()) continue;
                const Value* item = member(r, "item");
                if (!item || !item->IsString()) continue;
                // The producer writes a missing count as 1.
                const long long count = std::max(count_of(r), 1LL);
                // A flag the game left out is the string "undefined", not FIR.
                const Value* attributes = member(r, "attributes");
                const bool fir = attributes && attributes->IsObject() && is_true(*attributes, "foundInRaid");
                ItemNeeds& n = slot(needs, *item);
                n.hideout += count;
                if (fir) n.hideout_fir += count;
            }
        }
    }
}

}  // namespace

NeedsIndex item_needs(const NeedsFiles& files, GameMode mode) {
    const std::string prefix = std::string(game_mode_name(mode)) + "/";
    const Parsed tasks(prefix + "tasks", files.tasks);
    const Parsed names(prefix + "tasks_en", files.tasks_names);
    const Parsed hideout(prefix + "hideout", files.hideout);
    NeedsIndex needs;
    needs.reserve(512);
    add_tasks(needs, tasks, names, mode);
    add_hideout(needs, hideout);
    return needs;
}
