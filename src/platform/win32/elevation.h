#pragma once
// The administrator test with its token reader passed in: Wine reads every
// token as elevated, so the other branches are tested through a stand-in.

#include <functional>
#include <optional>

namespace platform::win32 {

// Whether the process token is elevated; nullopt when it cannot be read.
std::optional<bool> read_token_elevation();

// A reader that cannot tell (nullopt) or throws counts as not elevated.
bool is_elevated(const std::function<std::optional<bool>()>& read_elevation);

}  // namespace platform::win32
