#pragma once
// Where a price list comes from: the provider's static price files first,
// the GraphQL request second. Both build the same items, so the cache
// file, the indexes and the lookups do not know where a list came from.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/game_mode.h"
#include "base/http_client.h"
#include "prices/flea_fee.h"
#include "prices/item_index.h"
#include "prices/item_needs.h"
#include "prices/item_uses.h"
#include "prices/items_file.h"
#include "prices/local_names.h"
#include "prices/side_files.h"

struct FetchContext {
    GameMode mode = GameMode::regular;
    // The GraphQL answer's time-out; the files have none of their own but
    // fail when slower than 1 KB/s for low_speed_seconds.
    double timeout_seconds = 60.0;
    double low_speed_seconds = 30.0;
    // The validators of the list the store holds, or null when it holds
    // none that they belong to.
    const SourceValidators* validators = nullptr;
    // The store holds needs that the validators' tasks and hideout files
    // made, so those may be asked "changed since?" too.
    bool needs_held = false;
    // Likewise for what barters and crafts want: its files may be asked
    // "changed since?".
    bool uses_held = false;
    // The HTTP client, handed in by the stores that download.
    http::Response (*get)(const http::Request&) = nullptr;
    // The files' code of the player's language ("ru"), whose items_{lang}
    // comes with the list; empty or "en": none.
    std::string language;
    // The store holds that language's names, so items_{lang} may be asked
    // "changed since?" too.
    bool names_held = false;
    // The bytes of the list's largest file as they arrive (0: size not
    // known); none: nobody is told.
    std::function<void(std::size_t received, std::size_t total)> progress;
};

struct FetchResult {
    enum class Kind {
        list,  // a new list in snapshot
        unchanged,  // every file answered "not modified"
        nothing,  // an answer without a list: nothing changes, nothing is said
    };
    Kind kind = Kind::nothing;
    // Indexed, with its keys derived; last_update is the store's to set.
    std::shared_ptr<PriceSnapshot> snapshot;
    std::size_t count = 0;  // items in the answer
    // Items left out for failing their checks, and why the first was.
    std::size_t skipped = 0;
    std::string first_fault;
    // Trader offers left out for naming a trader nobody knows.
    std::size_t unknown_trader_offers = 0;
    std::string first_unknown_trader;
    // Translation files that failed, taken without: "pve/traders_en: ...".
    std::vector<std::string> missing_translations;
    // For the side file; empty files from a source without validators.
    SourceValidators validators;
    // The fee rates of the items file; none from a source without them.
    std::optional<FleaRates> rates;
    // What quests and the hideout need, from the tasks and hideout files:
    // unchanged (or from a source without them), made anew, or failed.
    enum class NeedsState { unchanged, fresh, failed };
    NeedsState needs_state = NeedsState::unchanged;
    NeedsIndex needs;
    std::string needs_error;
    // What barters and crafts want and give, from their files, in the same states.
    NeedsState uses_state = NeedsState::unchanged;
    UsesIndex uses;
    std::string uses_error;
    // The player's language's names, from items_{lang}, in the same states.
    NeedsState names_state = NeedsState::unchanged;
    std::shared_ptr<LocalNames> names;
    std::string names_error;
};

// The mode's files are not published at all (its items file answers 404):
// a mode the provider does not serve, not a failure to retry.
struct ModeNotPublished : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PriceSource {
public:
    virtual ~PriceSource() = default;
    // For the console: "price files", "GraphQL API".
    virtual std::string name() const = 0;
    // Whether it can give this mode's list at all.
    virtual bool serves(GameMode) const { return true; }
    // Throws std::runtime_error with a message fit for the console
    // (ModeNotPublished when the mode has no files).
    virtual FetchResult fetch(const FetchContext& context) = 0;
};

std::unique_ptr<PriceSource> make_price_files_source(std::string base_url);
std::unique_ptr<PriceSource> make_graphql_source(std::string api_url);

// The GraphQL answer's list (a parse, no HTTP). nothing when the body holds
// no "data" or no "items"; throws when it is damaged.
FetchResult list_from_api_answer(std::string answer);

// The list the price files make (a parse, no HTTP): the bodies are parsed
// in place and left spent. Throws with the file's name when one is damaged.
FetchResult list_from_price_files(PriceFileBodies& bodies);

// The largest answers taken: the live items file is about 17 MB, the other
// files and the GraphQL answer a few.
inline constexpr std::size_t kMaxItemsFileBytes = 128u << 20;
inline constexpr std::size_t kMaxPriceFileBytes = 32u << 20;
