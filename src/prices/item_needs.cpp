#include "prices/item_needs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "base/json_text.h"

using rapidjson::Value;

namespace {

// One file's parse, which names the file in its faults.
struct Parsed {
    std::string file;
    std::unique_ptr<json::Parsed> json;

    Parsed(std::string name, std::string_view body) : file(std::move(name)) {
        try {
            json = json::parse(body);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (!json->ok()) fail(json::describe_error(json->result));
    }
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(file + ": " + what); }

    // The document's "data" object.
    const Value& data() const {
        const auto& doc = json->doc;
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

// A positive count, or none (0). Fractions are rounded (the files write
// whole counts for hand-overs).
long long count_of(const Value& object) {
    const Value* c = member(object, "count");
    if (!c || !c->IsNumber()) return 0;
    const double n = c->GetDouble();
    return n >= 0.5 && n < 1e15 ? std::llround(n) : 0;
}

ItemNeeds& slot(NeedsIndex& needs, std::string_view id) { return needs[std::string(id)]; }

// Whether a task's list of game modes lets it count in this one. A task
// without the list counts in every mode.
bool in_mode(const Value& task, GameMode mode) {
    const Value* modes = member(task, "gameMode");
    if (!modes) return true;
    if (!modes->IsArray()) return false;
    for (const auto& m : modes->GetArray()) {
        if (!m.IsString()) continue;
        const std::string_view name = text_of(m);
        if (name == game_mode_name(mode)) return true;
        // The seasonal economy plays the regular game's tasks.
        if (mode == GameMode::pvp_season && name == game_mode_name(GameMode::regular)) return true;
    }
    return false;
}

void add_tasks(NeedsIndex& needs, const Parsed& tasks_file, const Parsed* names_file, GameMode mode) {
    const Value* tasks = member(tasks_file.data(), "tasks");
    if (!tasks || !tasks->IsObject()) tasks_file.fail("no data.tasks object");
    const Value* names = names_file ? &names_file->data() : nullptr;
    const std::string_view other_zone = mode == GameMode::pve ? "[PVP ZONE]" : "[PVE ZONE]";

    std::unordered_set<std::string_view> ids;
    for (const auto& t : tasks->GetObject()) {
        const Value& task = t.value;
        if (!task.IsObject() || !in_mode(task, mode)) continue;
        // The name is a key into the names file; a name that is no key is
        // the name itself.
        if (const Value* key = member(task, "name"); key && key->IsString()) {
            const Value* english = names ? member(*names, key->GetString()) : nullptr;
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
            ids.clear();
            for (const auto& id : items->GetArray())
                if (id.IsString() && id.GetStringLength() > 0) ids.insert(text_of(id));
            if (ids.size() > 1) {
                // "Any N of these": the player may give any mix, so no one
                // of them is needed for it.
                for (const std::string_view id : ids) slot(needs, id).quests_choice += count;
                continue;
            }
            if (ids.empty()) continue;
            ItemNeeds& n = slot(needs, *ids.begin());
            const bool fir = is_true(o, "foundInRaid");
            n.quests += count;
            if (fir) n.quests_fir += count;
            if (kappa) n.kappa += count;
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
                ItemNeeds& n = slot(needs, text_of(*item));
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
    const Parsed hideout(prefix + "hideout", files.hideout);
    std::optional<Parsed> names;
    if (files.tasks_names) names.emplace(prefix + "tasks_en", *files.tasks_names);
    NeedsIndex needs;
    needs.reserve(512);
    add_tasks(needs, tasks, names ? &*names : nullptr, mode);
    add_hideout(needs, hideout);
    return needs;
}
