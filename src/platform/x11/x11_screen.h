#pragma once
// The X11 screen with its capture method chosen by the caller (tests reach
// the plain-request path this way; make_system_screen picks XShm when it can),
// on the display named ("": $DISPLAY; the tests' X driver names its own).

#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<Screen> make_x11_screen(bool allow_shared_memory, const std::string& display = "");

}  // namespace platform
