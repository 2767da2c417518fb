#pragma once
// Which of the reader's steps found a name, as a value to compare; its text
// (the reader's console lines, brimlook-scan read's "step") comes from one
// table in read_step.cpp.

#include <optional>
#include <string>

// The box that gave the name: where it was found.
enum class ReadStep {
    DarkBox,  // an attempt's dark box
    FramedBox,  // the game's frame, anywhere the attempts looked
    ShortName,  // a box under 100 px wide, which only the store confirms
    // The same boxes found by the frame's contrast with the fill, on a
    // screen made lighter or darker.
    FramedBoxByContrast,
    DarkBoxByContrast,
    ShortNameByContrast,
};

// A step as it found the name. The attempts' dark box read again as one
// line is the step "re-read": {.step = ReadStep::DarkBox, .reread = true}.
struct FoundBy {
    ReadStep step = ReadStep::DarkBox;
    int attempt = 0;  // the dark box's first read: its attempt, 1 to 5
    bool reread = false;  // the box read again as one line

    friend bool operator==(const FoundBy&, const FoundBy&) = default;
};

// "dark box, attempt 2", "framed box", "short name, re-read", "re-read", ...
std::string step_text(const FoundBy& found);
// The same; empty for none.
std::string step_text(const std::optional<FoundBy>& found);
// As the reader's lines name it: "attempt 2" for an attempt's dark box,
// else step_text.
std::string step_in_lines(const FoundBy& found);
