/*
 * Answers item searches from one in-memory price list held through shared pointers to const data.
 * A search copies those pointers under snapshot_mutex_ and then works without the lock, so a list
 * swapped in meanwhile does not disturb it. Changes of language and game mode run one at a time
 * under update_mutex_; they build the language's index first and exchange the pointers last.
 */
#include "prices/local_price_db.h"

#include <algorithm>
#include <stdexcept>

#include "base/console.h"
#include "prices/cache_file.h"
#include "prices/item_index.h"
#include "prices/local_names.h"

namespace {

bool is_english(const GameLanguage& language) { return language.files_code == "en"; }

}  // namespace

// The list and the extras start empty rather than null, so a search before the first load finds
// nothing. A null language becomes English, which lets language() dereference without a test.
LocalPriceDB::LocalPriceDB(NoLoad, PriceSources sources, int update_interval, double timeout_seconds,
                           std::string db_file)
    : api_url_(std::move(sources.api_url)),
      files_url_(std::move(sources.files_url)),
      update_interval_(update_interval),
      timeout_seconds_(timeout_seconds),
      low_speed_seconds_(sources.low_speed_seconds),
      db_base_(std::move(db_file)),
      mode_(sources.mode),
      snapshot_(std::make_shared<const PriceSnapshot>()),
      extras_(std::make_shared<const ListExtras>()),
      language_(sources.language ? sources.language : &english_language()),
      listener_(std::move(sources.on_status)) {}

LocalPriceDB::~LocalPriceDB() {
    stop_auto_update();
    // Covers what the limited wait above leaves over: destroying a std::thread that is still
    // joinable ends the program.
    if (update_thread_.joinable()) update_thread_.join();
}

std::unique_ptr<LocalPriceDB> LocalPriceDB::load_read_only(const std::string& path, const GameLanguage& language) {
    PriceSources none;
    none.language = &language;
    std::unique_ptr<LocalPriceDB> db(new LocalPriceDB(NoLoad{}, none, config::PRICE_UPDATE_INTERVAL, 60.0, path));
    // Makes db_file() answer with path itself instead of a name derived from the mode, and
    // set_game_mode refuse to switch.
    db->db_exact_ = true;
    try {
        auto snap = read_cache(path);
        // Read before the call, because snap is moved from among that call's arguments.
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

// names is a plain pointer to what this Held owns, so the Held must outlive the match.
LocalMatch LocalPriceDB::Held::match() const {
    LocalMatch m;
    if (!local || !language) return m;
    m.names = local.get();
    // The first flag set decides: a language both unspaced and near_only is compared by
    // characters, while near_only is still passed on below.
    m.rule = language->unspaced    ? names::kNearByCharacters
             : language->syllables ? names::kNearBySyllables
             : language->near_only ? names::kNearTranslated
                                   : names::kNearByWords;
    m.near_only = language->near_only;
    return m;
}

// One lock for all four: taken singly, a swap in between could pair an old index with a new list.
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

// The index is built before snapshot_mutex_ is taken, so searches go on meanwhile. Null names
// clear the old ones and their index. With an empty list the names are kept alone, and the next
// _swap_in with items indexes them.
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
        // Compared by address: another object with the same code counts as a change. Only the
        // pointer is kept, so the object must outlive the store.
        if (&language == language_.load()) return;
        language_ = &language;
        std::shared_ptr<const LocalNames> names;
        if (!is_english(language))
            names = read_names_file(names_file(db_file(), language.files_code), language.files_code);
        _set_names(std::move(names));
        if (!_names_wanted()) return;
    }
    // Outside the block, because a refresh needs update_mutex_ for itself and one thread cannot
    // lock a std::mutex twice.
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
    // A level outside the range moves to its nearest end, so -1 is stored as 0.
    intel_center_ = std::clamp(intel_center, 0, config::INTEL_CENTER_MAX_LEVEL);
    hideout_management_ = std::clamp(hideout_management, 0, config::HIDEOUT_MANAGEMENT_MAX_LEVEL);
}

void LocalPriceDB::set_status_listener(std::function<void(const PriceListStatus&)> listener) {
    {
        std::lock_guard<std::mutex> lock(listener_mutex_);
        listener_ = std::move(listener);
    }
    _tell_status(false);
}

// Calls a copy, so the listener runs without listener_mutex_ and may itself set another.
// last_update() locks snapshot_mutex_, so the caller must have let go of it.
void LocalPriceDB::_tell_status(bool downloading, std::size_t received, std::size_t total) const {
    std::function<void(const PriceListStatus&)> listener;
    {
        std::lock_guard<std::mutex> lock(listener_mutex_);
        listener = listener_;
    }
    if (listener) listener({last_update(), downloading, received, total});
}

// Exchanges the list, its language index and its time under one lock, so _held() never sees them
// mixed. A null local, for no names or an empty list, clears the old index.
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
    _tell_status(false);
}

// Returns the mode in force afterwards, the old one when the switch is refused. The store is
// emptied first, so one mode's prices never stand under another; the cache, and if needed a
// download, then fill it.
GameMode LocalPriceDB::set_game_mode(GameMode mode) {
    bool current = true;
    {
        std::lock_guard<std::mutex> serial(update_mutex_);
        const GameMode before = mode_.load();
        // A store made for one file keeps to it.
        if (mode == before || db_exact_) return before;
        // What is shown now, to go back to when the new mode has no prices at all.
        const Held held = _held();
        const double held_update = last_update();
        const auto held_extras = _extras();
        // Comes first, as db_file() derives the cache's name from it. The names are dropped too,
        // since their file is named after that cache file.
        mode_ = mode;
        _set_names(nullptr);
        _swap_in(std::make_shared<const PriceSnapshot>(), 0);
        _set_extras(std::make_shared<const ListExtras>());
        current = _load_cache();
        if (current && !_names_wanted()) return mode;
        if (_snapshot()->by_id.entries.empty()) {
            // Nothing to show until it comes: it is fetched here, where a mode
            // whose prices are not published is turned down.
            if (_update() != Outcome::not_published) return mode;
            mode_ = before;
            {
                std::lock_guard<std::mutex> lock(snapshot_mutex_);
                // Put back directly rather than through _swap_in: the held index was made against
                // this very list, so nothing needs rebuilding.
                snapshot_ = held.list;
                names_ = held.names;
                local_ = held.local;
                local_language_ = held.language;
                last_update_ = held_update;
                extras_ = held_extras;
            }
            _tell_status(false);
            console::line("[WARNING] No " + std::string(game_mode_phrase(mode)) + " prices are published - keeping " +
                          std::string(game_mode_label(before)));
            return before;
        }
    }
    // The older list shows meanwhile; the refresh thread downloads it.
    if (running_ && !current) {
        std::lock_guard<std::mutex> lock(loop_mutex_);
        // The flag is needed beside the notification, which is lost when nobody is waiting yet.
        loop_woken_ = true;
        loop_cv_.notify_all();
    } else {
        update_database();
    }
    return mode;
}

ItemRecord LocalPriceDB::search_item(const std::string& item_name) const {
    const Held held = _held();
    const Item* item = held.list->whole(held.list->find(item_name, true, held.match()));
    return item ? ItemRecord(held.list, item) : nullptr;
}

bool LocalPriceDB::names_item(const std::string& text) const {
    const Held held = _held();
    // The tooltip shows the full name, while a cell's label or a piece of the
    // name read alone could be another item's short name or part of its name.
    // What the check confirms, the search must then find: the same item.
    const LocalMatch match = held.match();
    const Item* item = held.list->full_name_of(text, match);
    // Comparing addresses works because both lookups ran on one held list; two snapshots could
    // hold the same item at different addresses.
    return item && held.list->find(text, true, match) == item;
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
    // One snapshot serves the lookup and the record, so a swap in between cannot mix two lists.
    const auto snap = _snapshot();
    const Item* item = snap->whole(snap->by_name.find(key));
    return item ? ItemRecord(snap, item) : nullptr;
}

ItemRecord LocalPriceDB::item_by_id(const std::string& id) const {
    const auto snap = _snapshot();
    const Item* item = snap->whole(snap->by_id.find(id));
    return item ? ItemRecord(snap, item) : nullptr;
}
