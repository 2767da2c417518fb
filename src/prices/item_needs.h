#pragma once
// How many of an item the tasks and the hideout's stations ask the player to
// hand over, from the provider's tasks and hideout files of a mode.

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/game_mode.h"

struct ItemNeeds {
    long long quests = 0;  // hand-overs the tasks require
    long long quests_fir = 0;  // of quests, those that must be found in raid
    long long kappa = 0;  // of quests, those in tasks the Kappa container needs
    long long hideout = 0;  // every station level's requirements together
    long long hideout_fir = 0;  // of hideout, those that must be found in raid

    bool operator==(const ItemNeeds&) const = default;
};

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
