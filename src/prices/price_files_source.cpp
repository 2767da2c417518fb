// The provider's static price files: {mode}/items with its names file and the
// traders with theirs, fetched together and read into the list; beside them
// the tasks and hideout files (what quests and the hideout need) and the
// player's language's item names, which the list does without when they fail.

#include <stdexcept>
#include <string>
#include <vector>

#include "prices/file_group.h"
#include "prices/item_needs.h"
#include "prices/items_file.h"
#include "prices/price_sources.h"

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An empty translation: the names stay keys, and the readers fall back.
json::Text no_translations() { return json::Text(std::string(R"({"data":{}})")); }

class PriceFilesSource : public PriceSource {
public:
    // Takes off the trailing slashes: "base//" becomes "base", and an empty or all-slash URL ends
    // as an empty string.
    explicit PriceFilesSource(std::string base_url) : base_url_(std::move(base_url)) {
        while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
    }
    std::string name() const override { return "price files"; }

    FetchResult fetch(const FetchContext& context) override {
        const std::string mode(game_mode_name(context.mode));
        // The order matters to the code below, which asks for answers by position: 0 items, 1 the
        // English item names, 2 traders, 3 the traders' names. A file put in the middle would
        // shift the calls to status_of(), failed() and answer().
        FileGroup prices(base_url_, {mode + "/items", mode + "/items_en", mode + "/traders", mode + "/traders_en"},
                         context, context.validators);
        prices.set_optional(3);  // without it, traders go by their short names
        if (context.progress) prices.report_progress(0);
        // What quests and the hideout need rarely changes; the list does not
        // wait on it, and does without it when it fails.
        FileGroup needs(base_url_, {mode + "/tasks", mode + "/tasks_en", mode + "/hideout"}, context,
                        context.needs_held ? context.validators : nullptr);
        needs.set_optional(1);
        // Barters and crafts likewise; the hideout again for the stations' names.
        FileGroup uses(base_url_, {mode + "/barters", mode + "/crafts", mode + "/hideout", mode + "/hideout_en"}, context,
                       context.uses_held ? context.validators : nullptr);
        uses.set_optional(3);
        // The player's names come with the list but are not needed for it:
        // without them the English names are shown.
        const bool with_names = !context.language.empty() && context.language != "en";
        FileGroup names(base_url_,
                        with_names ? std::vector<std::string>{mode + "/items_" + context.language}
                                   : std::vector<std::string>{},
                        context, context.names_held ? context.validators : nullptr);
        // The four groups are started before the first finish(), so that they can download side by
        // side, and each is finished before a failure of the prices is thrown.
        prices.start();
        needs.start();
        uses.start();
        names.start();
        const bool prices_ok = prices.finish();
        const bool needs_ok = needs.finish();
        const bool uses_ok = uses.finish();
        const bool names_ok = names.finish();
        if (!prices_ok) {
            // A 404 on the items file itself (position 0) means the mode is not published; other
            // failures are ordinary ones. _update() tells the two apart by the exception's type.
            if (prices.status_of(0) == 404) throw ModeNotPublished(prices.error());
            throw Failure(prices.error());
        }

        FetchResult result;
        if (prices.failed(3)) result.missing_translations.push_back(prices.error_of(3));
        // No snapshot is set here: the caller goes on with the list it already holds.
        if (prices.all_unchanged()) {
            result.kind = FetchResult::Kind::unchanged;
        } else {
            PriceFileBodies bodies{json::Text(std::move(prices.answer(0).body)),
                                   json::Text(std::move(prices.answer(1).body)),
                                   json::Text(std::move(prices.answer(2).body)),
                                   prices.failed(3) ? no_translations() : json::Text(std::move(prices.answer(3).body))};
            // The assignment below replaces the whole result, so what was already noted about
            // missing translations is set aside and put back after it.
            auto missing = std::move(result.missing_translations);
            try {
                result = list_from_price_files(bodies);
            } catch (const std::exception& e) {
                throw Failure(mode + "/" + e.what());
            }
            result.missing_translations = std::move(missing);
        }
        // Has to follow the assignment of result above, which would wipe the validators gathered
        // here. The other groups add theirs to the same object.
        prices.keep_validators(result.validators, context.validators);

        // From here on a failed group costs its own part and not the list: the error becomes a
        // state and a text that _update() prints.
        if (!needs_ok) {
            result.needs_state = FetchResult::NeedsState::failed;
            result.needs_error = needs.error();
        } else if (needs.all_unchanged()) {
            result.needs_state = FetchResult::NeedsState::unchanged;
            needs.keep_validators(result.validators, context.validators);
        } else {
            if (needs.failed(1)) result.missing_translations.push_back(needs.error_of(1));
            try {
                NeedsFiles files{needs.answer(0).body, std::nullopt, needs.answer(2).body};
                if (!needs.failed(1)) files.tasks_names = needs.answer(1).body;
                result.needs = item_needs(files, context.mode);
                result.needs_state = FetchResult::NeedsState::fresh;
                // Comes after item_needs(), so that files which could not be read leave no
                // validators from this group.
                needs.keep_validators(result.validators, context.validators);
            } catch (const std::exception& e) {
                result.needs_state = FetchResult::NeedsState::failed;
                result.needs_error = e.what();
            }
        }
        if (!uses_ok) {
            result.uses_state = FetchResult::NeedsState::failed;
            result.uses_error = uses.error();
        } else if (uses.all_unchanged()) {
            result.uses_state = FetchResult::NeedsState::unchanged;
            uses.keep_validators(result.validators, context.validators);
        } else {
            try {
                // Positions again: 0 barters, 1 crafts, 2 hideout, 3 the stations' names, which
                // stay nullopt when hideout_en failed. The hideout body is this group's own
                // answer, not the one the needs used.
                UsesFiles files{uses.answer(0).body, uses.answer(1).body, uses.answer(2).body, std::nullopt};
                if (!uses.failed(3)) files.hideout_names = uses.answer(3).body;
                result.uses = item_uses(files, context.mode);
                result.uses_state = FetchResult::NeedsState::fresh;
                uses.keep_validators(result.validators, context.validators);
            } catch (const std::exception& e) {
                result.uses_state = FetchResult::NeedsState::failed;
                result.uses_error = e.what();
            }
        }
        // Leaves names_state at its default, unchanged, so that _update() neither stores names nor
        // warns when the player's language is English or not set.
        if (!with_names) return result;
        if (!names_ok) {
            result.names_state = FetchResult::NeedsState::failed;
            result.names_error = names.error();
        } else if (names.all_unchanged() && !context.names_held) {
            // "Not modified" is of use when the store holds the names. Without them there would be
            // nothing to show and no word of it, so this counts as a failure.
            result.names_state = FetchResult::NeedsState::failed;
            result.names_error = names.file(0) + ": \"not modified\", but no copy of it is held";
        } else if (names.all_unchanged()) {
            result.names_state = FetchResult::NeedsState::unchanged;
            names.keep_validators(result.validators, context.validators);
        } else {
            try {
                json::Text body(std::move(names.answer(0).body));
                result.names = local_names_from_file(body, context.language);
                result.names_state = FetchResult::NeedsState::fresh;
                names.keep_validators(result.validators, context.validators);
            } catch (const std::exception& e) {
                result.names_state = FetchResult::NeedsState::failed;
                result.names_error = names.file(0) + ": " + e.what();
            }
        }
        return result;
    }

private:
    std::string base_url_;
};

}  // namespace

// Turns the four bodies into a list without fetching anything. The states of needs, uses and names
// keep their defaults, and validators and missing translations stay empty; fetch() fills these in
// afterwards.
FetchResult list_from_price_files(PriceFileBodies& bodies) {
    ItemsFile file = read_items_file(bodies);
    FetchResult result;
    result.kind = FetchResult::Kind::list;
    // Counted before the items are moved into make_snapshot() further down.
    result.count = file.items.size();
    result.skipped = file.skipped;
    result.first_fault = file.first_fault;
    result.unknown_trader_offers = file.unknown_trader_offers;
    result.first_unknown_trader = file.first_unknown_trader;
    result.rates = file.rates;
    result.snapshot = make_snapshot(std::move(file.items));
    return result;
}

std::unique_ptr<PriceSource> make_price_files_source(std::string base_url) {
    return std::make_unique<PriceFilesSource>(std::move(base_url));
}
