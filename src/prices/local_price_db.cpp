#include "prices/local_price_db.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/console.h"
#include "base/paths.h"
#include "base/text_normalize.h"
#include "prices/cache_file.h"
#include "prices/item_index.h"
#include "prices/item_value.h"
#include "prices/local_names.h"

using rapidjson::Value;

namespace {

constexpr double kRetryAfterFailure = 60.0;
constexpr double kMaxWait = 60.0;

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

bool is_english(const GameLanguage& language) { return language.files_code == "en"; }

std::string language_label(const GameLanguage& language) { return std::string(language.name); }

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(utf8_path(path), ec) || ec;
}

}  // namespace

LocalPriceDB::LocalPriceDB(NoLoad, PriceSources sources, int update_interval, double timeout_seconds,
                           std::string db_file)
    : api_url_(std::move(sources.api_url)),
      files_url_(std::move(sources.files_url)),
      update_interval_(update_interval),
      timeout_seconds_(timeout_seconds),
      db_base_(std::move(db_file)),
      mode_(sources.mode),
      snapshot_(std::make_shared<const PriceSnapshot>()),
      extras_(std::make_shared<const ListExtras>()),
      language_(sources.language ? sources.language : &english_language()) {}

LocalPriceDB::~LocalPriceDB() {
    stop_auto_update();
    if (update_thread_.joinable()) update_thread_.join();
}

std::unique_ptr<LocalPriceDB> LocalPriceDB::load_read_only(const std::string& path, const GameLanguage& language) {
    PriceSources none;
    none.language = &language;
    std::unique_ptr<LocalPriceDB> db(new LocalPriceDB(NoLoad{}, none, config::PRICE_UPDATE_INTERVAL, 60.0, path));
    db->db_exact_ = true;
    try {
        auto snap = read_cache(path);
        const double last = snap->last_update;
        db->_swap_in(std::move(snap), last);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    db->_set_extras(std::make_shared<const ListExtras>(read_extras(extras_file(path))));
    if (!is_english(language))
        db->_set_names(read_names_file(names_file(path, language.files_code), language.files_code));
    return db;
}

std::string LocalPriceDB::db_file() const { return db_exact_ ? db_base_ : mode_db_file(db_base_, mode_.load()); }

GameMode LocalPriceDB::game_mode() const { return mode_.load(); }

LocalMatch LocalPriceDB::Held::match() const {
    LocalMatch m;
    if (!local || !language) return m;
    m.names = local.get();
    m.rule = language->unspaced    ? names::kNearByCharacters
             : language->syllables ? names::kNearBySyllables
             : language->near_only ? names::kNearTranslated
                                   : names::kNearByWords;
    m.near_only = language->near_only;
    return m;
}

LocalPriceDB::Held LocalPriceDB::_held() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return {snapshot_, names_, local_, local_language_};
}

const GameLanguage& LocalPriceDB::language() const { return *language_.load(); }

bool LocalPriceDB::has_language_names() const {
    if (is_english(language())) return true;
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return names_ != nullptr;
}

bool LocalPriceDB::_names_wanted() const { return !sources_.empty() && !has_language_names(); }

void LocalPriceDB::_set_names(std::shared_ptr<const LocalNames> names) {
    const GameLanguage* language = language_.load();
    const auto list = _snapshot();
    std::shared_ptr<const PriceSnapshot> local;
    if (names && !list->by_id.entries.empty()) local = local_index(*list, *names, language->unspaced);
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    names_ = std::move(names);
    local_ = std::move(local);
    local_language_ = language;
}

void LocalPriceDB::set_language(const GameLanguage& language) {
    {
        std::lock_guard<std::mutex> serial(update_mutex_);
        if (&language == language_.load()) return;
        language_ = &language;
        std::shared_ptr<const LocalNames> names;
        if (!is_english(language))
            names = read_names_file(names_file(db_file(), language.files_code), language.files_code);
        _set_names(std::move(names));
        if (!_names_wanted()) return;
    }
    update_database();
}

std::shared_ptr<const PriceSnapshot> LocalPriceDB::_snapshot() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return snapshot_;
}

std::shared_ptr<const ListExtras> LocalPriceDB::_extras() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return extras_;
}

void LocalPriceDB::_set_extras(std::shared_ptr<const ListExtras> extras) {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    extras_ = std::move(extras);
}

void LocalPriceDB::set_player_levels(int intel_center, int hideout_management) {
    intel_center_ = std::clamp(intel_center, 0, 3);
    hideout_management_ = std::clamp(hideout_management, 0, 51);
}

void LocalPriceDB::_swap_in(std::shared_ptr<const PriceSnapshot> next, double last_update) {
    const GameLanguage* language = language_.load();
    std::shared_ptr<const LocalNames> names;
    {
        std::lock_guard<std::mutex> lock(snapshot_mutex_);
        names = names_;
    }
    // The names' index points into the list it was made against.
    std::shared_ptr<const PriceSnapshot> local;
    if (names && !next->by_id.entries.empty()) local = local_index(*next, *names, language->unspaced);
    std::shared_ptr<const PriceSnapshot> old, old_local;
    {
        std::lock_guard<std::mutex> lock(snapshot_mutex_);
        old = std::exchange(snapshot_, std::move(next));
        old_local = std::exchange(local_, std::move(local));
        local_language_ = language;
        last_update_ = last_update;
    }
    // old is released here, outside the lock.
}

bool LocalPriceDB::_load_cache() {
    const std::string file = db_file();
    if (!file_exists(file)) {
        console::line("[INFO] No local database found - loading all items...");
        return false;
    }
    console::line("[INFO] Loading local price database...");
    std::shared_ptr<PriceSnapshot> snap;
    try {
        snap = read_cache(file);
    } catch (const std::exception& e) {
        console::line(std::string("[WARNING] Error loading database: ") + e.what());
        console::line("[INFO] Creating new database...");
        return false;
    }
    const double last = snap->last_update;
    const double age = now_seconds() - last;
    const std::size_t count = snap->by_id.entries.size();
    const GameLanguage& language = *language_.load();
    if (!is_english(language)) {
        std::lock_guard<std::mutex> lock(snapshot_mutex_);
        names_ = read_names_file(names_file(file, language.files_code), language.files_code);
    }
    _swap_in(std::move(snap), last);
    _set_extras(std::make_shared<const ListExtras>(read_extras(extras_file(file))));
    console::line("[INFO] " + std::to_string(count) + " items loaded (age: " +
                  std::to_string(static_cast<long long>(std::nearbyint(age / 60.0))) + " minutes)");
    if (age > update_interval_) {
        console::line("[INFO] Database outdated - starting update...");
        return false;
    }
    return true;
}

void LocalPriceDB::load_or_create_database() {
    // A list that is current but lacks the player's names asks for them (its
    // own files answer "not modified").
    if (!_load_cache() || _names_wanted()) update_database();
}

void LocalPriceDB::set_game_mode(GameMode mode) {
    bool current = true;
    {
        std::lock_guard<std::mutex> serial(update_mutex_);
        // A store made for one file keeps to it.
        if (mode == mode_.load() || db_exact_) return;
        mode_ = mode;
        _set_names(nullptr);
        _swap_in(std::make_shared<const PriceSnapshot>(), 0);
        _set_extras(std::make_shared<const ListExtras>());
        current = _load_cache();
        if (current && !_names_wanted()) return;
    }
    // The refresh thread downloads a list that is due; names alone are asked for here.
    if (running_ && !current) {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        loop_woken_ = true;
        loop_cv_.notify_all();
    } else {
        update_database();
    }
}

bool LocalPriceDB::update_database() {
    std::lock_guard<std::mutex> serial(update_mutex_);
    console::line("[INFO] Loading items from Tarkov API...");
    const std::string file = db_file();
    if (sources_.empty()) {
        console::line("[ERROR] Error during API update: this store only reads its cache file");
        return false;
    }
    std::shared_ptr<const PriceSnapshot> current = _snapshot();
    double held_update = last_update();
    const SourceValidators validators = read_validators(validators_file(file));
    auto extras = _extras();
    const GameLanguage& language = *language_.load();
    std::shared_ptr<const LocalNames> names = _held().names;
    // A store that holds nothing yet (brimlook-scan fetch) holds the cache
    // file's list, when the validators are that list's.
    if (current->by_id.entries.empty() && !validators.files.empty()) {
        try {
            std::shared_ptr<PriceSnapshot> cached = read_cache(file);
            if (std::abs(validators.last_update - cached->last_update) < 1e-3 && !cached->by_id.entries.empty()) {
                held_update = cached->last_update;
                current = std::move(cached);
                extras = std::make_shared<const ListExtras>(read_extras(extras_file(file)));
                if (!names && !is_english(language)) {
                    names = read_names_file(names_file(file, language.files_code), language.files_code);
                    if (names) {
                        std::lock_guard<std::mutex> lock(snapshot_mutex_);
                        names_ = names;
                    }
                }
            }
        } catch (const std::exception&) {
            // No list to keep: everything is downloaded whole.
        }
    }
    // Validators belong to the list they came with: ask "changed since?"
    // only while the store holds that list.
    const bool usable = !current->by_id.entries.empty() && !validators.files.empty() &&
                        std::abs(validators.last_update - held_update) < 1e-3;
    FetchContext context;
    context.mode = mode_.load();
    context.timeout_seconds = timeout_seconds_;
    context.validators = usable ? &validators : nullptr;
    context.needs_held = extras->needs.has_value();
    context.get = get_;
    if (!is_english(language)) context.language = std::string(language.files_code);
    context.names_held = names && names->language == language.files_code;

    std::string error;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        PriceSource& source = *sources_[i];
        FetchResult result;
        try {
            result = source.fetch(context);
        } catch (const std::exception& e) {
            error = e.what();
            if (i + 1 < sources_.size()) {
                console::line("[WARNING] The " + source.name() + " failed (" + error + ") - trying the " +
                              sources_[i + 1]->name());
            }
            continue;
        }
        if (result.kind == FetchResult::Kind::nothing) return false;
        // The list goes on without the needs when their files fail.
        const bool extras_changed = result.rates || result.needs_state != FetchResult::NeedsState::unchanged;
        auto next_extras = std::make_shared<ListExtras>(*extras);
        if (result.rates) next_extras->rates = result.rates;
        if (result.needs_state == FetchResult::NeedsState::fresh) next_extras->needs = std::move(result.needs);
        if (result.needs_state == FetchResult::NeedsState::failed) {
            next_extras->needs.reset();
            console::line("[WARNING] What quests and the hideout need is not known: " + result.needs_error);
        }
        _set_extras(next_extras);
        // The names first: the list's swap indexes them.
        if (result.names_state == FetchResult::NeedsState::fresh) {
            try {
                write_names_file(names_file(file, language.files_code), *result.names);
            } catch (const std::exception& e) {
                console::line("[WARNING] The " + language_label(language) + " item names were not saved: " + e.what());
            }
            std::lock_guard<std::mutex> lock(snapshot_mutex_);
            names_ = std::move(result.names);
        }
        if (result.names_state == FetchResult::NeedsState::failed) {
            console::line("[WARNING] The " + language_label(language) + " item names " +
                          (context.names_held
                               ? "were not refreshed (" + result.names_error + ") - keeping the earlier ones"
                               : "are not available (" + result.names_error + ") - showing the English names"));
        }
        const double now = now_seconds();
        const bool with_validators = !result.validators.files.empty();
        std::size_t count = result.count;
        if (result.kind == FetchResult::Kind::unchanged) {
            count = current->by_id.entries.size();
            console::line("[INFO] The " + source.name() + " are unchanged");
            _swap_in(current, now);
            result.validators.last_update = now;
            if (update_cache_time(db_file(), now)) {
                _save_validators(&result.validators, extras_changed);
            } else {
                _save(*current, now, &result.validators);
            }
        } else {
            result.snapshot->last_update = now;
            _swap_in(result.snapshot, now);
            result.validators.last_update = now;
            _save(*result.snapshot, now, with_validators ? &result.validators : nullptr);
        }
        console::line("[SUCCESS] " + std::to_string(count) + " items loaded and saved!");
        return true;
    }
    console::line("[ERROR] Error during API update: " + error);
    return false;
}

void LocalPriceDB::_save(const PriceSnapshot& snap, double last_update, const SourceValidators* validators) const {
    try {
        write_cache(db_file(), snap, last_update);
    } catch (const std::exception& e) {
        console::line(std::string("[ERROR] Error saving database: ") + e.what());
        // Validators of a list the cache does not hold would keep it.
        platform::remove_file(validators_file(db_file()));
        return;
    }
    _save_validators(validators);
}

void LocalPriceDB::_save_validators(const SourceValidators* validators, bool with_extras) const {
    // The needs and rates first: validators without them would keep them away.
    const auto extras = _extras();
    try {
        if (with_extras && (extras->rates || extras->needs)) write_extras(extras_file(db_file()), *extras);
        if (with_extras && !extras->rates && !extras->needs) platform::remove_file(extras_file(db_file()));
    } catch (const std::exception&) {
        platform::remove_file(validators_file(db_file()));
        return;
    }
    const std::string side = validators_file(db_file());
    if (!validators) {
        platform::remove_file(side);
        return;
    }
    try {
        write_validators(side, *validators);
    } catch (const std::exception&) {
        // Without them the next refresh downloads everything; no harm.
        platform::remove_file(side);
    }
}

std::optional<std::size_t> LocalPriceDB::apply_api_answer(std::string answer) {
    FetchResult result = list_from_api_answer(std::move(answer));
    if (result.kind != FetchResult::Kind::list) return std::nullopt;
    const double now = now_seconds();
    result.snapshot->last_update = now;
    _swap_in(std::move(result.snapshot), now);
    return result.count;
}

void LocalPriceDB::save_database() const {
    const auto snap = _snapshot();
    _save(*snap, last_update(), nullptr);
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
    loop_cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [this] { return !running_.load() || loop_woken_; });
    loop_woken_ = false;
    return running_.load();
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

ItemRecord LocalPriceDB::search_item(const std::string& item_name) const {
    const Held held = _held();
    const Value* item = held.list->find(item_name, true, held.match());
    return item ? ItemRecord(held.list, item) : nullptr;
}

bool LocalPriceDB::names_item(const std::string& text) const {
    const Held held = _held();
    // The tooltip shows the full name, while a cell's label or a piece of the
    // name read alone could be another item's short name or part of its name.
    // What the check confirms, the search must then find: the same item.
    const LocalMatch match = held.match();
    const Value* item = held.list->full_name_of(text, match);
    return item && held.list->find(text, true, match) == item;
}

PriceInfo LocalPriceDB::get_price_info(const ItemRecord& item_data) const {
    PriceInfo info;
    info.name = "Unknown";
    info.avg_24h = 0.0;
    info.flea_price = 0.0;
    info.pve = mode_.load() == GameMode::pve;
    if (!item_data || !item_data->IsObject()) return info;
    const Value& item = *item_data;
    const auto extras = _extras();
    info.value = item_value(item, extras->rates.value_or(FleaRates{}), intel_center_.load(), hideout_management_.load());
    if (extras->needs) {
        const auto it = extras->needs->find(std::string(string_member(item, "id")));
        info.needs = it == extras->needs->end() ? ItemNeeds{} : it->second;
    }
    if (const auto it = item.FindMember("name"); it != item.MemberEnd() && it->value.IsString()) {
        info.name.assign(it->value.GetString(), it->value.GetStringLength());
    }
    info.short_name = std::string(string_member(item, "shortName"));
    // In the player's language, where the names have the item.
    if (const auto names = _held().names) {
        const auto it = names->by_id.find(std::string(string_member(item, "id")));
        if (it != names->by_id.end() && !it->second.name.empty()) {
            info.name = it->second.name;
            if (!it->second.short_name.empty()) info.short_name = it->second.short_name;
        }
    }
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

double LocalPriceDB::last_update() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    return last_update_;
}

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
