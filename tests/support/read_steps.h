#pragma once
// The reader's steps in a failing test's message as the console names them.

#include <ostream>

#include "reading/read_step.h"

inline void PrintTo(const FoundBy& found, std::ostream* out) { *out << step_text(found); }
