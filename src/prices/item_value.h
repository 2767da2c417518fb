#pragma once
// What an item is worth to the player: its flea fee and net, the best place
// to sell it and that price per grid cell.

#include "base/price_info.h"
#include "prices/flea_fee.h"
#include "prices/item.h"

// The levels are the player's hideout's, for the fee.
ItemValue item_value(const Item& item, const FleaRates& rates, int intel_center_level, int hideout_management_level);
