#pragma once
// Draws the game's stash screen as the player sees it while resting the
// pointer on an item: a dark grid of items with icons and short names, the
// hovered item lit, and the framed name tooltip near the pointer. Everything
// follows the game's interface scale (screen height / 1080) and comes out the
// same for the same seed. The practice window, the test screens and the
// reader benchmark all draw with it. Qt Gui only; runs offscreen.
//
// One file per job: the items and their names (items_file.h), the interface
// scale (interface_scale.h), the font and its slashed zero (game_font.h), the
// name tooltip (name_tooltip.h), the stash (stash.h) and the player's
// brightness (brightness.h); inside, the random numbers (random.h), the
// items' icons (icons.h) and the shared drawing helpers (paint.h).

#include "brightness.h"
#include "game_font.h"
#include "interface_scale.h"
#include "items_file.h"
#include "name_tooltip.h"
#include "stash.h"

namespace gamescreen {

// A QGuiApplication on the offscreen platform, created once, for programs
// without one of their own (tests, benchmarks).
void ensure_gui_app();

}  // namespace gamescreen
