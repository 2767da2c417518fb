#pragma once

#include <functional>
#include <memory>

#include "app/parts.h"
#include "platform/platform.h"
#include "ui/control_window.h"

// The program entry: banner, administrator warning, control window and
// controller, the event loop, then the end of the process with status 0.
// Returns only when parts.end_process returns (tests).
int run_brimlook(const std::function<std::unique_ptr<ControlWindow>()>& make_control_window, BrimlookParts parts,
                 const std::function<bool()>& is_administrator = platform::is_administrator);
