#pragma once
// The entries of a game-mode choice (the control window's and the settings
// dialog's): the modes in this order, each under its label.

#include <iterator>

#include <QString>

#include "base/game_mode.h"

inline constexpr const auto& kModes = kGameModes;

// The mode's entry; the first for a mode not in the list.
int mode_index(GameMode mode);
QString mode_label(GameMode mode);
