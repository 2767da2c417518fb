#pragma once
// The X11 screen with its capture method chosen by the caller (tests reach
// the plain-request path this way; make_system_screen picks XShm when it can).

#include <memory>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<Screen> make_x11_screen(bool allow_shared_memory);

}  // namespace platform
