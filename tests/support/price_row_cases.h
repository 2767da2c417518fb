/*
 * Pairs price data and the player's switches with the rows expected from them, written as plain
 * text so that the same table can check both the row data and the drawn window. One table covers
 * names, prices and traders with a full PriceInfo per case. The other starts from one graphics
 * card, changes a fresh copy per case and builds the expected rows from the card's fixed upper
 * part and a tail of its own.
 */
#pragma once
// The price window's rows, case by case: the same tables check the rows as
// data and as the window draws them.

#include <optional>
#include <string>
#include <vector>

#include "base/price_info.h"
#include "ui/price_rows.h"
#include "ui/tooltip.h"

namespace price_row_cases {

// An empty sections initializer leaves the defaults, under which prices and traders all show; the
// third flag is the traders', as the case with only that one set tells.
struct NamedCase {
    const char* what;
    PriceInfo info;
    PriceSections sections;
    std::vector<std::string> rows;  // one line per row, the labels joined by "|", "---" a separator
};

// The name rows, the flea and average prices and the first three traders,
// with the sections the player keeps on.
inline std::vector<NamedCase> names_prices_and_traders() {
    // The average comes before the flea price here, while the rows show the flea first. The two
    // dearest traders stand last in the list, so sorting by price instead of keeping list order
    // would fail the case.
    const PriceInfo five{"Five",
                         "5",
                         100,
                         200,
                         {{"Prapor", 5}, {"Therapist", 400}, {"Skier", 3}, {"Peacekeeper", 900}, {"Ragman", 1000}}};
    PriceInfo pve = five;
    pve.mode = GameMode::pve;
    // The separator after the names is expected even with nothing below it, and the traders bring
    // another of their own. With the prices switched off the two therefore stand directly
    // together.
    return {
        {"zeros and no traders: name, short name, one separator",
         {"Salewa first aid kit", "Salewa", 0, 0, {}},
         {},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"null prices count as 0",
         {"Salewa first aid kit", "Salewa", std::nullopt, std::nullopt, {}},
         {},
         {"Salewa first aid kit", "(Salewa)", "---"}},
        {"a price below 0 is no price", {"Odd", "", -5, -5, {}}, {}, {"Odd", "---"}},
        {"short name equal to the name is left out", {"Scav Vest", "Scav Vest", 0, 0, {}}, {}, {"Scav Vest", "---"}},
        {"no name at all", {"", "", 0, 0, {}}, {}, {"Unknown Item", "---"}},
        {"five traders: the first three in list order",
         five,
         {},
         {"Five", "(5)", "---", "Flea Market:|200 ₽", "24h Ø:|100 ₽", "---", "Trader Verkauf:", "Prapor|5 ₽",
          "Therapist|400 ₽", "Skier|3 ₽"}},
        {"PvE: the mark beside the name, the rest as PvP's",
         pve,
         {},
         {"Five|PvE", "(5)", "---", "Flea Market:|200 ₽", "24h Ø:|100 ₽", "---", "Trader Verkauf:", "Prapor|5 ₽",
          "Therapist|400 ₽", "Skier|3 ₽"}},
        {"a null trader price shows as 0",
         {"Dollars", "USD", 229, 236, {{"Prapor", std::nullopt}}},
         {},
         {"Dollars", "(USD)", "---", "Flea Market:|236 ₽", "24h Ø:|229 ₽", "---",
          "Trader Verkauf:", "Prapor|0 ₽"}},
        {"sections off: the name rows and the first separator",
         {"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}},
         {false, false, false},
         {"Secure container Gamma", "(Gamma)", "---"}},
        {"only the traders",
         {"Secure container Gamma", "Gamma", 4462609, 4406144, {{"Skier", 977895}}},
         {false, false, true},
         {"Secure container Gamma", "(Gamma)", "---", "---", "Trader Verkauf:", "Skier|977,895 ₽"}},
    };
}

// A graphics card that sells best on the flea, rising, and that two quests
// (one of them Kappa's) and the hideout ask for.
inline PriceInfo valued_card() {
    // The figures are set by hand to agree with each other: 300,000 less the fee of 19,500 leaves
    // 280,500, and half of that, for two slots, is 140,250. Nothing here recalculates them, so a
    // case that changes one keeps the others.
    PriceInfo info{"Graphics card", "GPU", 310000, 300000, {{"Therapist", 125000}, {"Mechanic", 110000}}};
    info.value = ItemValue{2, 19500, 280500, Sale{"Flea Market", 280500}, 140250, 2.5};
    info.needs = ItemNeeds{2, 2, 1, 3, 1};
    return info;
}

// The card's rows down to its traders, the flea row as given, then the tail.
inline std::vector<std::string> card_rows(const std::string& flea_row, const std::vector<std::string>& tail) {
    // Only the flea row varies, as it carries the trend. Names, average and traders are fixed text
    // and must be edited together with valued_card().
    std::vector<std::string> rows{"Graphics card",
                                  "(GPU)",
                                  "---",
                                  flea_row,
                                  "24h Ø:|310,000 ₽",
                                  "---",
                                  "Trader Verkauf:",
                                  "Therapist|125,000 ₽",
                                  "Mechanic|110,000 ₽"};
    // The tail brings its own leading "---"; an empty tail thus states that no separator follows
    // the traders.
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

// Each call changes a newly built card, so no case can affect another. The change may reach into
// value and needs without a check, as valued_card() fills both.
template <class Change>
PriceInfo card_with(Change change) {
    PriceInfo info = valued_card();
    change(info);
    return info;
}

// The pointer to member lets one helper switch off whichever row the case names, while the others
// keep their default.
inline ValueRows without(bool ValueRows::*row) {
    ValueRows rows;
    rows.*row = false;
    return rows;
}

// Unlike NamedCase, it carries the switches of the value rows and leaves the sections to the code
// that runs the table.
struct Case {
    const char* what;
    PriceInfo info;
    ValueRows shown;
    std::vector<std::string> rows;  // one line per row, the labels joined by "|", "---" a separator
};

// Every value row only with something to show and while the player keeps it
// on, below the prices after a separator of their own; the trend on the flea row.
inline std::vector<Case> cases() {
    const std::string flea = "Flea Market:|300,000 ₽";
    const std::string per_slot = "Per slot:|140,250 ₽", best = "Best sale:|Flea Market 280,500 ₽",
                      after_fee = "Flea after fee:|280,500 ₽|fee 19,500 ₽",
                      needed = "Needed:|Quests 2 (FIR 2) · Hideout 3 (FIR 1) · Kappa";
    // Best sale and flea net are set together because the after-fee row depends on both: against a
    // best sale of 10,000 a net of 9,000 shows the row and 8,999 drops it. The returned lambda
    // copies its arguments, as it outlives this call.
    const auto sale = [](const char* where, long long price, long long net) {
        return [=](PriceInfo& i) {
            i.value->best_sale = Sale{where, price};
            i.value->flea_net = net;
        };
    };
    // The mark follows the value rounded to one decimal: -13.27 gives "▼ 13.3%", while -0.04
    // rounds to zero and leaves the flea row bare, just as a missing trend or NaN does.
    const auto trend = [](std::optional<double> t) { return [=](PriceInfo& i) { i.value->trend_48h = t; }; };
    // A count of 0 drops its part of the row, a found-in-raid count of 0 only its brackets, and
    // all zeros the whole row.
    const auto needs = [](std::optional<ItemNeeds> n) { return [=](PriceInfo& i) { i.needs = n; }; };
    // Relies on ValueRows starting with its rows switched on; without() does too.
    const ValueRows all;
    // The per-slot and fee texts stay the card's own even where a case changes the best sale,
    // since the rows print the stored figures. Without a fee the after-fee row loses its last
    // label but keeps the net.
    return {
        {"everything", valued_card(), all, card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, needed})},
        {"a trader best, the flea net at 90 % of it", card_with(sale("Therapist", 10000, 9000)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽",
                                      "Flea after fee:|9,000 ₽|fee 19,500 ₽", needed})},
        {"a trader best, the flea net a rouble short of 90 %", card_with(sale("Therapist", 10000, 8999)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽", needed})},
        {"the flea at a loss", card_with(sale("Therapist", 10000, -50)), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, "Best sale:|Therapist 10,000 ₽", needed})},
        {"no fee known: the net alone", card_with([](PriceInfo& i) { i.value->flea_fee.reset(); }), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, "Flea after fee:|280,500 ₽", needed})},
        {"falling", card_with(trend(-13.27)), all,
         card_rows(flea + "|▼ 13.3%", {"---", per_slot, best, after_fee, needed})},
        {"flat", card_with(trend(0.0)), all, card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"flat to one decimal", card_with(trend(-0.04)), all,
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"no trend", card_with(trend(std::nullopt)), all, card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"a trend that is no number", card_with(trend(std::numeric_limits<double>::quiet_NaN())), all,
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"only the hideout, none found in raid", card_with(needs(ItemNeeds{0, 0, 0, 1, 0})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|Hideout 1"})},
        {"quests outside Kappa", card_with(needs(ItemNeeds{3, 0, 0, 0, 0})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|Quests 3"})},
        {"its own and in a choice", card_with(needs(ItemNeeds{2, 2, 1, 3, 1, 10})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, needed + " · or 10 in a choice"})},
        {"only in a choice", card_with(needs(ItemNeeds{0, 0, 0, 0, 0, 3})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee, "Needed:|3 in a choice"})},
        {"nothing needs it", card_with(needs(ItemNeeds{})), all,
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee})},
        {"only a trend: on the flea row, no separator", card_with([](PriceInfo& i) {
             // A fresh ItemValue clears the card's other figures, so the trend is all that is left
             // to show.
             i.value = ItemValue{};
             i.value->trend_48h = 1.0;
             i.needs.reset();
         }),
         all, card_rows(flea + "|▲ 1.0%", {})},
        {"neither value nor needs", card_with([](PriceInfo& i) {
             // With both absent the prices and traders must still appear, without trend, extra
             // rows or a second separator after the traders.
             i.value.reset();
             i.needs.reset();
         }),
         all, card_rows(flea, {})},
        {"per slot off", valued_card(), without(&ValueRows::per_slot),
         card_rows(flea + "|▲ 2.5%", {"---", best, after_fee, needed})},
        {"best sale off", valued_card(), without(&ValueRows::best_sale),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, after_fee, needed})},
        {"flea after fee off", valued_card(), without(&ValueRows::flea_after_fee),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, needed})},
        {"trend off", valued_card(), without(&ValueRows::trend),
         card_rows(flea, {"---", per_slot, best, after_fee, needed})},
        {"needed off", valued_card(), without(&ValueRows::needed),
         card_rows(flea + "|▲ 2.5%", {"---", per_slot, best, after_fee})},
        {"all off", valued_card(), {false, false, false, false, false}, card_rows(flea, {})},
    };
}

}  // namespace price_row_cases
