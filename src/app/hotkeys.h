#pragma once
// The program's global hotkeys: which key press stands for which of them.

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

enum class Hotkey { calibrate, toggle_scanner, exit };

// The name a key press is matched by: the symbolic name when there is one,
// else the text form with every single quote removed.
std::string key_name(const platform::KeyEvent& key);

// The hotkey a key press stands for, if any: its name as the key's setting
// has it in any case, or exactly as the listener names the key.
std::optional<Hotkey> hotkey_of(const platform::KeyEvent& key);

// The console line a press of the hotkey gives.
std::string_view pressed_line(Hotkey hotkey);
