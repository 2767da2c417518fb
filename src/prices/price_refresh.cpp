// A refresh of the store's list: its sources tried in turn, the new list
// swapped in whole (or the old one kept), and the cache file and its side
// files written; and the first load from the cache.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/console.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "prices/cache_file.h"
#include "prices/local_price_db.h"

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool is_english(const GameLanguage& language) { return language.files_code == "en"; }

// A path that cannot be checked counts as present, so that _load_cache() goes on to read it
// instead of reporting that there is no database.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(utf8_path(path), ec) || ec;
}

// "40 minutes", "5 hours", "3 days".
std::string age_text(double seconds) {
    // A negative age counts as 0. Minutes are rounded, then cut down to whole hours or days: 7140
    // s is "119 minutes", 7200 s "2 hours", 10740 s (179 minutes) still "2 hours", and 172800 s "2
    // days".
    const long long minutes = std::llround(std::max(0.0, seconds) / 60.0);
    if (minutes < 120) return std::to_string(minutes) + " minutes";
    if (minutes < 48 * 60) return std::to_string(minutes / 60) + " hours";
    return std::to_string(minutes / (24 * 60)) + " days";
}

// The bytes of a first download, told in steps rather than on every packet.
constexpr std::size_t kProgressStep = 128u << 10;

}  // namespace

// True means a list was read and is recent enough. False can also mean that an outdated list was
// read: it is swapped in all the same, so its prices can be shown while the caller downloads.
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
        // Whole before the hover loop and the refresh share it, and the keys
        // ahead of the first search, here and not on the hover loop.
        if (const std::size_t damaged = snap->read_all())
            throw std::runtime_error(std::to_string(damaged) + " items' records are damaged");
        snap->prepare();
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
    _set_extras(std::make_shared<const ListExtras>(read_extras(extras_file(file))));
    _swap_in(std::move(snap), last);
    console::line("[INFO] " + std::to_string(count) + " items loaded (age: " +
                  std::to_string(static_cast<long long>(std::nearbyint(age / 60.0))) + " minutes)");
    // Both sides are in seconds, and an age equal to the interval still passes. A cache time in
    // the future gives a negative age and passes too.
    if (age > update_interval_) {
        console::line("[INFO] Database outdated - starting update...");
        return false;
    }
    return true;
}

void LocalPriceDB::load_or_create_database() {
    // A list that is current but lacks the player's names asks for them (its
    // own files answer "not modified").
    if (_load_cache() && !_names_wanted()) return;
    // _update() does not lock update_mutex_ itself; its caller holds it, so that refreshes run one
    // at a time. One thread must not lock it twice.
    std::lock_guard<std::mutex> serial(update_mutex_);
    // Of the failures, just not_published leads on to the fallback. A store with db_exact_ set
    // keeps its mode, and the regular mode has nothing to fall back to.
    if (_update() != Outcome::not_published || db_exact_ || mode_.load() == GameMode::regular) return;
    // Chosen in an earlier run, a mode the provider no longer publishes
    // gives way to PvP.
    console::line("[WARNING] No " + std::string(game_mode_phrase(mode_.load())) + " prices are published - keeping " +
                  std::string(game_mode_label(GameMode::regular)));
    mode_ = GameMode::regular;
    // Dropped before the load, because _load_cache() returns early when the file is missing or
    // damaged and would leave the other mode's names in place.
    _set_names(nullptr);
    if (!_load_cache() || _names_wanted()) _update();
}

bool LocalPriceDB::update_database() {
    std::lock_guard<std::mutex> serial(update_mutex_);
    return _update() == Outcome::loaded;
}

// Asks the sources in order and takes the first that answers without throwing; those after it are
// not asked. The caller must hold update_mutex_. An unchanged list counts as loaded too.
LocalPriceDB::Outcome LocalPriceDB::_update() {
    // Said the same whichever source serves the list (the provider's files
    // or its query service): scripts that read the log wait for this line.
    console::line("[INFO] Loading items from Tarkov API...");
    const std::string file = db_file();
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
            cached->read_all();
            // The two files belong together when their times differ by less than a millisecond:
            // 1000.0004 matches 1000.0, while 1000.002 does not.
            if (std::abs(validators.last_update - cached->last_update) < 1e-3 && !cached->by_id.entries.empty()) {
                held_update = cached->last_update;
                // Held in this local alone for now; the store gets the list when a source answers
                // that it is unchanged.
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
    const bool first_download = current->by_id.entries.empty();
    FetchContext context;
    context.mode = mode_.load();
    context.timeout_seconds = timeout_seconds_;
    context.low_speed_seconds = low_speed_seconds_;
    context.validators = usable ? &validators : nullptr;
    // Needs dropped after a failure are not held, so their files are then asked for whole, even
    // while the list's own validators are in use.
    context.needs_held = extras->needs.has_value();
    context.uses_held = extras->uses.has_value();
    context.get = get_;
    if (!is_english(language)) context.language = std::string(language.files_code);
    // Names of another language do not count: "not modified" for the new one would leave the wrong
    // names in place.
    context.names_held = names && names->language == language.files_code;
    // Only a mode's first list is worth watching: a refresh goes unseen.
    std::size_t told = 0;
    if (first_download) {
        // Tells when at least 128 KiB have come in since the last time, or when the known size is
        // reached. Of 300000 bytes coming in one by one, that is at 131072, at 262144 and at the
        // end. told is captured by reference, so the callback must not be kept beyond this call.
        context.progress = [this, &told](std::size_t received, std::size_t total) {
            if (received < told + kProgressStep && (total == 0 || received < total)) return;
            told = received;
            _tell_status(true, received, total);
        };
    }

    std::string error;
    Outcome failure = Outcome::failed;
    std::vector<PriceSource*> sources;
    for (const auto& s : sources_)
        if (s->serves(context.mode)) sources.push_back(s.get());
    if (sources.empty())
        error = sources_.empty() ? "this store only reads its cache file"
                                 : "no price source serves " + std::string(game_mode_label(context.mode));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        PriceSource& source = *sources[i];
        FetchResult result;
        try {
            result = source.fetch(context);
        } catch (const std::exception& e) {
            error = e.what();
            // The last source decides. When the files answer 404 and the GraphQL request then
            // fails in the ordinary way, the outcome is failed, and load_or_create_database() does
            // not change the mode.
            if (dynamic_cast<const ModeNotPublished*>(&e) && i + 1 == sources.size()) failure = Outcome::not_published;
            if (i + 1 < sources.size()) {
                console::line("[WARNING] The " + source.name() + " failed (" + error + ") - trying the " +
                              sources[i + 1]->name());
            }
            continue;
        }
        // An answer without a list ends the refresh: the next source is not tried, and the held
        // list, its time and the cache file stay as they are.
        if (result.kind == FetchResult::Kind::nothing) {
            ++failures_in_a_row_;
            if (first_download) _tell_status(false);
            return Outcome::failed;
        }
        if (result.skipped > 0)
            console::line("[WARNING] " + std::to_string(result.skipped) + " items skipped: " + result.first_fault);
        if (result.unknown_trader_offers > 0)
            console::line("[WARNING] " + std::to_string(result.unknown_trader_offers) +
                          " trader offers skipped: unknown trader \"" + result.first_unknown_trader + "\"");
        for (const std::string& missing : result.missing_translations)
            console::line("[WARNING] A names file failed (" + missing + ") - its names stay untranslated");
        // The list goes on without the needs when their files fail.
        const bool extras_changed = result.rates || result.needs_state != FetchResult::NeedsState::unchanged ||
                                    result.uses_state != FetchResult::NeedsState::unchanged;
        // A changed copy and not a change in place, since others may be reading the old extras.
        // What is unchanged carries over.
        auto next_extras = std::make_shared<ListExtras>(*extras);
        if (result.rates) next_extras->rates = result.rates;
        if (result.needs_state == FetchResult::NeedsState::fresh) next_extras->needs = std::move(result.needs);
        if (result.needs_state == FetchResult::NeedsState::failed) {
            next_extras->needs.reset();
            console::line("[WARNING] What quests and the hideout need is not known: " + result.needs_error);
        }
        if (result.uses_state == FetchResult::NeedsState::fresh) next_extras->uses = std::move(result.uses);
        if (result.uses_state == FetchResult::NeedsState::failed) {
            next_extras->uses.reset();
            console::line("[WARNING] What barters and crafts want is not known: " + result.uses_error);
        }
        _set_extras(next_extras);
        // The names first: the list's swap indexes them.
        if (result.names_state == FetchResult::NeedsState::fresh) {
            // Written while result.names still points at them; the move into names_ empties it. A
            // failed write costs a warning, and the names are used all the same.
            try {
                write_names_file(names_file(file, language.files_code), *result.names);
            } catch (const std::exception& e) {
                console::line("[WARNING] The " + std::string(language.name) + " item names were not saved: " +
                              e.what());
            }
            std::lock_guard<std::mutex> lock(snapshot_mutex_);
            names_ = std::move(result.names);
        }
        if (result.names_state == FetchResult::NeedsState::failed) {
            console::line("[WARNING] The " + std::string(language.name) + " item names " +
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
            // The same list goes in again under the new time: this makes it count as fresh, hands
            // over a list taken from the cache file, and indexes names that have just come.
            _swap_in(current, now);
            result.validators.last_update = now;
            // Tries to change just the time in the cache file, and falls back to writing the whole
            // list. Either way the validators carry the same time, which the next refresh
            // compares.
            if (update_cache_time(db_file(), now)) {
                _save_validators(&result.validators, extras_changed);
            } else {
                _save(*current, now, &result.validators);
            }
        } else {
            result.snapshot->last_update = now;
            _swap_in(result.snapshot, now);
            result.validators.last_update = now;
            // Null for a source without validators, which makes _save_validators() remove the side
            // file: it would speak for a list the cache no longer holds.
            _save(*result.snapshot, now, with_validators ? &result.validators : nullptr);
        }
        failures_in_a_row_ = 0;
        console::line("[SUCCESS] " + std::to_string(count) + " items loaded and saved!");
        return Outcome::loaded;
    }
    console::line("[ERROR] Error during API update: " + error);
    if (first_download) _tell_status(false);
    // Equality and not "at least", so the warning comes at most once in a run of failures; a
    // loaded list sets the count back to 0.
    if (++failures_in_a_row_ == kFailuresBeforeAgeWarning) {
        const double held = last_update();
        console::line("[WARNING] " + std::to_string(failures_in_a_row_) + " refreshes failed in a row - " +
                      (held > 0 ? "the prices shown are " + age_text(now_seconds() - held) + " old"
                                : std::string("no prices are held")));
    }
    return failure;
}

// The cache goes first and the validators after it. Stopping in between leaves validators whose
// time does not match the cache, which costs a full download and not a stale list.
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
        const bool any = extras->rates || extras->needs || extras->uses;
        if (with_extras && any) write_extras(extras_file(db_file()), *extras);
        // With nothing to keep, an old file is removed, or the next start would read it as
        // current.
        if (with_extras && !any) platform::remove_file(extras_file(db_file()));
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

// Puts a GraphQL answer into the store without a download. The list stays in memory: the cache
// file, validators, extras and names are not touched. Without a list nothing is swapped and
// nullopt comes back; a damaged answer throws.
std::optional<std::size_t> LocalPriceDB::apply_api_answer(std::string answer) {
    FetchResult result = list_from_api_answer(std::move(answer));
    if (result.kind != FetchResult::Kind::list) return std::nullopt;
    const double now = now_seconds();
    result.snapshot->last_update = now;
    _swap_in(std::move(result.snapshot), now);
    return result.count;
}

// Passes no validators, so their side file is removed even when the list came with some.
void LocalPriceDB::save_database() const {
    const auto snap = _snapshot();
    _save(*snap, last_update(), nullptr);
}
