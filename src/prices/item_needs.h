#pragma once
// How many of an item the tasks and the hideout's stations ask the player to
// hand over, from the provider's tasks and hideout files of a mode.

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/game_mode.h"
#include "base/price_info.h"

// The files as downloaded; they are copied, not changed.
struct NeedsFiles {
    std::string_view tasks;  // {mode}/tasks
    std::string_view tasks_names;  // {mode}/tasks_en: the zone tags are in the English names
    std::string_view hideout;  // {mode}/hideout
};

// Item id -> its needs; items nothing asks for are left out. A task tagged
// "[PVP ZONE]" counts only in regular, "[PVE ZONE]" only in pve. Throws
// std::runtime_error naming the file ("pve/tasks: ...") when one is damaged.
using NeedsIndex = std::unordered_map<std::string, ItemNeeds>;
NeedsIndex item_needs(const NeedsFiles& files, GameMode mode);
