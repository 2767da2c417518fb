#pragma once
// The price store: the game's whole item and price list in memory, loaded from
// the cache file or downloaded (the provider's price files first, the GraphQL
// request second), refreshed in the background, and searched by the names the
// recognizer reads. One store serves one game mode at a time.
//
// Its jobs have a file each: the store and its searches (local_price_db.cpp),
// a refresh and the cache it writes (price_refresh.cpp), the refresh loop
// (refresh_loop.cpp), the price summary of an item (price_summary.cpp), the
// stores that download (price_download.cpp).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "base/game_language.h"
#include "base/http_client.h"
#include "prices/price_lookup.h"
#include "prices/price_sources.h"

// Where a list comes from, in the order tried.
struct PriceSources {
    std::string files_url;  // base address of the price files; empty: not tried
    std::string api_url;  // the GraphQL endpoint; empty: not tried
    GameMode mode = GameMode::regular;
    // The player's language, whose names come beside the English ones.
    const GameLanguage* language = &english_language();
    // The files fail when slower than 1 KB/s for this long.
    double low_speed_seconds = 30.0;
    // Told of the list in use and of a first download, from the first load on.
    std::function<void(const PriceListStatus&)> on_status{};
    // Both sources at their usual addresses.
    static PriceSources defaults(GameMode mode = GameMode::regular, const GameLanguage& language = english_language()) {
        return {std::string(config::PRICE_FILES_URL), std::string(config::TARKOV_API_URL), mode, &language};
    }
};

class LocalPriceDB : public PriceLookup {
public:
    // Loads the cache file, or downloads the list when there is none, it is
    // damaged or older than update_interval seconds. Returns once that is done.
    // db_file is the PvP cache; the other modes' are named after it (mode_db_file).
    explicit LocalPriceDB(PriceSources sources, int update_interval = config::PRICE_UPDATE_INTERVAL,
                          double timeout_seconds = 60.0,
                          std::string db_file = std::string(config::PRICE_DATABASE_FILE));
    // The GraphQL request alone, for PvP.
    explicit LocalPriceDB(std::string api_url, int update_interval = config::PRICE_UPDATE_INTERVAL,
                          double timeout_seconds = 60.0,
                          std::string db_file = std::string(config::PRICE_DATABASE_FILE));
    // Stops the refresh loop and waits for its thread without a limit: a
    // download in flight ends by its own time-out.
    ~LocalPriceDB() override;

    LocalPriceDB(const LocalPriceDB&) = delete;
    LocalPriceDB& operator=(const LocalPriceDB&) = delete;

    // Reads the cache file only, and the language's names beside it: no
    // download, no write, no refresh thread and nothing on standard output.
    // Throws std::runtime_error with a one-line message when the file is
    // unreadable or damaged.
    static std::unique_ptr<LocalPriceDB> load_read_only(const std::string& path,
                                                        const GameLanguage& language = english_language());
    // An empty store that has neither read nor downloaded anything yet.
    // db_file is this mode's cache file as it is.
    static std::unique_ptr<LocalPriceDB> unloaded(std::string api_url, std::string db_file,
                                                  double timeout_seconds = 60.0);
    static std::unique_ptr<LocalPriceDB> unloaded(PriceSources sources, std::string db_file,
                                                  double timeout_seconds = 60.0);

    void start_auto_update() override;
    // Ends the refresh loop; waits at most 2 s for its thread.
    void stop_auto_update();

    ItemRecord search_item(const std::string& item_name) const override;
    PriceInfo get_price_info(const ItemRecord& item_data) const override;
    bool names_item(const std::string& text) const override;
    GameMode game_mode() const override;
    GameMode set_game_mode(GameMode mode) override;
    void set_player_levels(int intel_center, int hideout_management) override;
    const GameLanguage& language() const override;
    void set_language(const GameLanguage& language) override;
    void set_status_listener(std::function<void(const PriceListStatus&)> listener) override;
    // Whether the language's names are held (always for English).
    bool has_language_names() const;

    bool update_database();
    // Rebuilds both indexes from a price-API answer body and swaps them in;
    // returns the number of items. None when the body holds no "data" or no
    // "items" (nothing changes); throws std::runtime_error when it is damaged.
    std::optional<std::size_t> apply_api_answer(std::string answer);
    void save_database() const;
    void load_or_create_database();

    double last_update() const;
    std::size_t item_count() const;  // entries of items_by_id
    bool running() const { return running_.load(); }
    // Keys in index order, and the item under one key (null when absent).
    std::vector<std::string> name_keys() const;
    std::vector<std::string> id_keys() const;
    ItemRecord item_by_name(const std::string& key) const;
    ItemRecord item_by_id(const std::string& id) const;

    // The GraphQL answer is a few MB; a far longer answer is a fault, and is
    // refused before it can fill the memory.
    static constexpr std::size_t MAX_ANSWER_BYTES = 32u << 20;
    // Failed refreshes in a row after which the console says how old the
    // prices are.
    static constexpr int kFailuresBeforeAgeWarning = 3;

    const std::string& api_url() const { return api_url_; }
    const std::string& files_url() const { return files_url_; }
    // This mode's cache file.
    std::string db_file() const;
    int update_interval() const { return update_interval_; }

private:
    struct NoLoad {};
    LocalPriceDB(NoLoad, PriceSources sources, int update_interval, double timeout_seconds, std::string db_file);
    // Only the stores that download (their own file) have sources: a
    // read-only store then never pulls the HTTP client into a program.
    void _use_sources();

    // What a search works on: the list and the player's names, taken together.
    struct Held {
        std::shared_ptr<const PriceSnapshot> list;
        std::shared_ptr<const LocalNames> names;
        std::shared_ptr<const PriceSnapshot> local;  // the index of names, against list
        LocalMatch match() const;
        const GameLanguage* language = nullptr;  // of local
    };
    Held _held() const;
    std::shared_ptr<const PriceSnapshot> _snapshot() const;
    // Both rebuild the index of the player's names against the list they
    // hold; called with update_mutex_ held.
    void _set_names(std::shared_ptr<const LocalNames> names);
    std::shared_ptr<const ListExtras> _extras() const;
    void _swap_in(std::shared_ptr<const PriceSnapshot> next, double last_update);
    void _set_extras(std::shared_ptr<const ListExtras> extras);
    // The cache file's list, or an empty one, with the console's lines.
    // false when the list is missing, damaged or older than update_interval.
    bool _load_cache();
    enum class Outcome { loaded, failed, not_published };
    // update_database's work; called with update_mutex_ held.
    Outcome _update();
    // Writes the cache with a new last_update, and the validators with it.
    void _save(const PriceSnapshot& snap, double last_update, const SourceValidators* validators) const;
    // With the needs and rates first, unless they are as the file has them.
    // No validators removes their side file.
    void _save_validators(const SourceValidators* validators, bool with_extras = true) const;
    // The language wants names the store does not hold, and could fetch them.
    bool _names_wanted() const;
    // Tells the listener of the list in use, or of a first download's bytes.
    void _tell_status(bool downloading, std::size_t received = 0, std::size_t total = 0) const;
    void _auto_update_loop();
    // Waits up to seconds, until stopped or woken; false once stopped.
    bool _wait(double seconds);

    std::string api_url_;
    std::string files_url_;
    int update_interval_;
    double timeout_seconds_;
    double low_speed_seconds_;
    std::string db_base_;  // the PvP cache file; the others are named after it
    bool db_exact_ = false;  // db_base_ is this store's file whatever the mode
    std::atomic<GameMode> mode_;

    std::vector<std::unique_ptr<PriceSource>> sources_;
    http::Response (*get_)(const http::Request&) = nullptr;

    mutable std::mutex snapshot_mutex_;
    std::shared_ptr<const PriceSnapshot> snapshot_;
    double last_update_ = 0;
    std::shared_ptr<const ListExtras> extras_;
    std::atomic<const GameLanguage*> language_;
    std::shared_ptr<const LocalNames> names_;
    std::shared_ptr<const PriceSnapshot> local_;
    const GameLanguage* local_language_ = nullptr;
    std::atomic<int> intel_center_{0};
    std::atomic<int> hideout_management_{0};
    std::mutex update_mutex_;  // one download, save or switch at a time
    int failures_in_a_row_ = 0;  // guarded by update_mutex_

    mutable std::mutex listener_mutex_;
    std::function<void(const PriceListStatus&)> listener_;

    std::atomic<bool> running_{false};
    std::mutex loop_mutex_;
    std::condition_variable loop_cv_;
    bool loop_done_ = true;
    bool loop_woken_ = false;
    std::thread update_thread_;
};
