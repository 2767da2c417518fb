#pragma once
// How many of an item the tasks and the hideout's stations ask the player to
// hand over, from the provider's tasks and hideout files of a mode.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/game_mode.h"
#include "base/price_info.h"

// The files as downloaded; they are copied, not changed.
struct NeedsFiles {
    std::string_view tasks;  // {mode}/tasks
    // {mode}/tasks_en: the zone tags are in the English names; without it
    // the names are keys, and no task is known by its zone.
    std::optional<std::string_view> tasks_names;
    std::string_view hideout;  // {mode}/hideout
};

// Item id -> its needs; items nothing asks for are left out. A hand-over
// that names one item is that item's need; one that takes any of several is
// a choice, counted apart for each of them. A task counts only in the game
// modes its list names (every mode without one), and one tagged
// "[PVP ZONE]" only in regular, "[PVE ZONE]" only in pve. Throws
// std::runtime_error naming the file ("pve/tasks: ...") when one is damaged.
using NeedsIndex = std::unordered_map<std::string, ItemNeeds>;
NeedsIndex item_needs(const NeedsFiles& files, GameMode mode);
