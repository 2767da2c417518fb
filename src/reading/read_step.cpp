/*
 * Turns a found step into display text through a single lookup table. The optional form and the
 * shorter form for the reader's lines both end in the FoundBy overload, so a wording changed in
 * the table reaches them all.
 */
#include "reading/read_step.h"

#include <stdexcept>

namespace {

struct StepTexts {
    ReadStep step;
    const char* first;  // the box's first read
    const char* again;  // read again as one line
};

// Every ReadStep value needs a row: a missing one still compiles and throws only when that step is
// looked up.
constexpr StepTexts kSteps[] = {
    {ReadStep::DarkBox, "dark box", "re-read"},
    {ReadStep::FramedBox, "framed box", "framed box, re-read"},
    {ReadStep::ShortName, "short name", "short name, re-read"},
    {ReadStep::FramedBoxByContrast, "framed box by contrast", "framed box by contrast, re-read"},
    {ReadStep::DarkBoxByContrast, "dark box by contrast", "dark box by contrast, re-read"},
    {ReadStep::ShortNameByContrast, "short name by contrast", "short name by contrast, re-read"},
};

const StepTexts& texts_of(ReadStep step) {
    for (const StepTexts& t : kSteps)
        if (t.step == step) return t;
    throw std::logic_error("a read step without its text");
}

}  // namespace

std::string step_text(const FoundBy& found) {
    const StepTexts& texts = texts_of(found.step);
    // A re-read drops the attempt number: DarkBox with attempt 2 and reread set gives "re-read".
    if (found.reread) return texts.again;
    std::string text = texts.first;
    if (found.attempt > 0) text += ", attempt " + std::to_string(found.attempt);
    return text;
}

std::string step_text(const std::optional<FoundBy>& found) { return found ? step_text(*found) : std::string(); }

std::string step_in_lines(const FoundBy& found) {
    if (found.attempt > 0 && !found.reread) return "attempt " + std::to_string(found.attempt);
    return step_text(found);
}
