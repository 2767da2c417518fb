#pragma once
// The reader's steps after its five attempts found no name: the game's
// framed box anywhere the attempts looked, their dark boxes read again as
// one line, short names' boxes; then the same boxes found by the frame's
// contrast with the fill, for screens made lighter or darker. They choose
// the boxes; the recognizer reads them.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "base/desktop.h"
#include "reading/box_finders.h"
#include "reading/read_step.h"

namespace further_steps {

// A capture and its top-left corner on the desktop.
struct Captured {
    cv::Mat image;
    cv::Point origin;
};

// What one call's five attempts saw and read.
struct Attempts {
    struct Capture {
        cv::Mat image;
        cv::Point origin;  // its top-left corner on the desktop
        std::optional<box_finders::DarkBox> box;  // the dark box its attempt read, and rejected
        bool tooltip = false;  // that box shows it is the tooltip
    };
    DesktopRect monitor;  // the pointer's, which every capture keeps to
    double scale = 1.0;  // the game scale of this call
    std::vector<Capture> captures;
    std::vector<std::pair<cv::Mat, std::optional<std::string>>> reads;  // crops read, and what they gave

    // Where the captures lie on the screen, all of them, and that area with
    // them put together (black where none looked).
    cv::Rect seen() const;
    cv::Mat area() const;
};

// What the steps ask of the recognizer.
struct BoxReader {
    bool has_store = false;  // only the store confirms a short name
    // The rectangle (desktop pixels) captured on the call's monitor; none on failure.
    std::function<std::optional<Captured>(const cv::Rect&)> capture;
    // Reads a box (crop by the engine's road first, when read_first) and
    // again as one line: the accepted name, found by the step, or none.
    std::function<std::optional<std::string>(const cv::Mat& box, const cv::Mat& crop, bool read_first, bool needs_store,
                                             ReadStep step, const std::string& label)>
        try_box;
};

// The grey-keyed steps: the game's frame, the attempts' boxes as one line,
// the short names' boxes.
std::optional<std::string> grey_keyed(const Attempts& call, const BoxReader& reader);
// The same boxes found by the frame's contrast with the fill.
std::optional<std::string> by_contrast(const Attempts& call, const BoxReader& reader);

// "{w}x{h}px at ({x},{y})", as the reader's lines place a box.
std::string place(const cv::Rect& r);

}  // namespace further_steps
