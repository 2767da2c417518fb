// The reader's steps as brimlook-scan read's "step" and the reader's console
// lines name them: every step, first read and re-read.
#include <optional>

#include <gtest/gtest.h>

#include "read_steps.h"
#include "reading/read_step.h"

namespace {

// Runs each step in the table through step_text and step_in_lines and compares both wordings. The
// two differ only for a first dark-box read, where step_text gives "dark box, attempt 5" and
// step_in_lines just "attempt 5". The closing check covers step_text with no step at all.
TEST(ReadStepText, EveryStepAsTheJsonAndTheConsoleNameIt) {
    // The attempt shows only in first dark-box reads. A dark-box re-read is plain "re-read", while
    // the other steps put their own name before it. Members a row leaves out keep FoundBy's
    // defaults.
    const struct {
        FoundBy found;
        const char* text;  // brimlook-scan read's "step"
        const char* in_lines;  // "(...)" of the reader's lines
    } cases[] = {
        {{.step = ReadStep::DarkBox, .attempt = 1}, "dark box, attempt 1", "attempt 1"},
        {{.step = ReadStep::DarkBox, .attempt = 5}, "dark box, attempt 5", "attempt 5"},
        {{.step = ReadStep::DarkBox, .reread = true}, "re-read", "re-read"},
        {{.step = ReadStep::FramedBox}, "framed box", "framed box"},
        {{.step = ReadStep::FramedBox, .reread = true}, "framed box, re-read", "framed box, re-read"},
        {{.step = ReadStep::ShortName}, "short name", "short name"},
        {{.step = ReadStep::ShortName, .reread = true}, "short name, re-read", "short name, re-read"},
        {{.step = ReadStep::FramedBoxByContrast}, "framed box by contrast", "framed box by contrast"},
        {{.step = ReadStep::FramedBoxByContrast, .reread = true},
         "framed box by contrast, re-read",
         "framed box by contrast, re-read"},
        {{.step = ReadStep::DarkBoxByContrast}, "dark box by contrast", "dark box by contrast"},
        {{.step = ReadStep::DarkBoxByContrast, .reread = true},
         "dark box by contrast, re-read",
         "dark box by contrast, re-read"},
        {{.step = ReadStep::ShortNameByContrast}, "short name by contrast", "short name by contrast"},
        {{.step = ReadStep::ShortNameByContrast, .reread = true},
         "short name by contrast, re-read",
         "short name by contrast, re-read"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_text(c.found), c.text);
        EXPECT_EQ(step_in_lines(c.found), c.in_lines) << c.text;
    }
    // An optional without a value gives empty text, so the caller needs no check of its own before
    // printing.
    EXPECT_EQ(step_text(std::optional<FoundBy>()), "") << "no step";
}

}  // namespace
