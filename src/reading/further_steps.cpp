#include "reading/further_steps.h"

#include <algorithm>

#include "base/console.h"
#include "reading/contrast_box_finders.h"

namespace further_steps {

namespace {

double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double both = (a & b).area();
    return both / std::max(1.0, static_cast<double>(a.area() + b.area()) - both);
}

}  // namespace

cv::Rect Attempts::seen() const {
    cv::Rect all(captures.front().origin, captures.front().image.size());
    for (const auto& c : captures) all |= cv::Rect(c.origin, c.image.size());
    return all;
}

cv::Mat Attempts::area() const {
    const cv::Rect all = seen();
    cv::Mat joined(all.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    for (const auto& c : captures) c.image.copyTo(joined(cv::Rect(c.origin - all.tl(), c.image.size())));
    return joined;
}

std::string place(const cv::Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "px at (" + std::to_string(r.x) + "," +
           std::to_string(r.y) + ")";
}

std::optional<std::string> grey_keyed(const Attempts& call, const BoxReader& reader) {
    const double scale = call.scale;
    std::vector<cv::Rect> read;  // boxes read already, on the screen
    for (const auto& c : call.captures)
        if (c.box) read.push_back(c.box->box + c.origin);

    // The game's own box, found by its frame anywhere the attempts looked
    // (their captures put together). There is one tooltip: when it is
    // found, nothing else is read.
    if (!call.captures.empty()) {
        cv::Rect seen = call.seen();
        cv::Mat area = call.area();
        const box_finders::BoxImage joined(area);
        auto framed = box_finders::find_framed_box(joined, scale);
        // Near the screen's right edge the game moves the tooltip left, out
        // of the captures: look further along a frame that runs off them.
        const int reach = static_cast<int>(600 * scale);
        if (!framed) {
            const int off = box_finders::frame_runs_off(joined, scale);
            if (off != 0) {
                const cv::Rect wider(off < 0 ? seen.x - reach : seen.x, seen.y, seen.width + reach, seen.height);
                if (auto more = reader.capture(wider)) {
                    seen = cv::Rect(more->origin, more->image.size());
                    area = more->image;
                    framed = box_finders::find_framed_box(box_finders::BoxImage(area), scale);
                }
            }
        }
        if (framed) {
            const cv::Rect shown = framed->inside + seen.tl();
            console::line("[DEBUG] Framed tooltip box found: " + place(shown));
            const bool narrow = framed->inside.width < 100 * scale;
            if (narrow && !reader.has_store) return std::nullopt;
            bool known = false;
            for (const auto& r : read) known = known || overlap(r, shown) >= 0.6;
            const cv::Mat box = area(framed->inside);
            return reader.try_box(box, box, !known, narrow, narrow ? ReadStep::ShortName : ReadStep::FramedBox,
                                  "framed_box");
        }
    }

    // Without a frame: each box the attempts read, once more as one line.
    std::vector<cv::Rect> done;
    auto fresh = [&done](const cv::Rect& r) {
        for (const auto& d : done)
            if (overlap(d, r) >= 0.8) return false;
        done.push_back(r);
        return true;
    };
    for (const auto& c : call.captures) {
        if (!c.box || !c.tooltip || !fresh(c.box->box + c.origin)) continue;
        console::line("[DEBUG] Re-reading box as one line: " + place(c.box->box + c.origin));
        const cv::Mat box = c.image(c.box->box);
        if (auto name = reader.try_box(box, box, false, false, ReadStep::DarkBox, "box")) return name;
    }

    // Short names: boxes under 100 px wide, which only the store can confirm.
    if (!reader.has_store) return std::nullopt;
    for (const auto& c : call.captures) {
        const auto found = box_finders::find_dark_box(box_finders::BoxImage(c.image), scale, true);
        if (!found || !fresh(found->box + c.origin)) continue;
        console::line("[DEBUG] Short-name box found: " + place(found->box + c.origin));
        if (auto name = reader.try_box(c.image(found->box), c.image(found->crop), true, true, ReadStep::ShortName,
                                       "short_name"))
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> by_contrast(const Attempts& call, const BoxReader& reader) {
    if (call.captures.empty()) return std::nullopt;
    const double scale = call.scale;
    // The grey-keyed steps may have read a box at these places, but not
    // seen it as the tooltip: each is read again here.
    std::vector<cv::Rect> read;  // boxes read by these steps, on the screen
    auto known = [&read](const cv::Rect& r) {
        for (const auto& d : read)
            if (overlap(d, r) >= 0.8) return true;
        read.push_back(r);
        return false;
    };

    // The frame by its contrast with the fill, anywhere the attempts
    // looked; as in the grey-keyed steps, one tooltip: found, nothing else
    // is read.
    const cv::Rect seen = call.seen();
    const cv::Mat area = call.area();
    if (const auto framed = box_finders::find_framed_box_by_contrast(box_finders::BoxImage(area), scale)) {
        const cv::Rect shown = framed->inside + seen.tl();
        console::line("[DEBUG] Framed tooltip box found by contrast: " + place(shown));
        const bool narrow = framed->inside.width < 100 * scale;
        if (narrow && !reader.has_store) return std::nullopt;
        const cv::Mat box = area(framed->inside);
        return reader.try_box(box, box, true, narrow,
                              narrow ? ReadStep::ShortNameByContrast : ReadStep::FramedBoxByContrast,
                              "contrast_framed_box");
    }

    // The dark box of each capture by the frame around it, then the short
    // names', which only the store can confirm.
    std::vector<box_finders::ContrastBoxes> boxes;
    for (const auto& c : call.captures)
        boxes.push_back(box_finders::find_dark_boxes_by_contrast(box_finders::BoxImage(c.image), scale));
    for (const bool narrow : {false, true}) {
        if (narrow && !reader.has_store) break;
        for (std::size_t i = 0; i < call.captures.size(); ++i) {
            const auto& c = call.captures[i];
            const auto& found = narrow ? boxes[i].narrow : boxes[i].wide;
            if (!found || known(found->box + c.origin)) continue;
            console::line("[DEBUG] Tooltip box found by contrast: " + place(found->box + c.origin));
            const ReadStep step = narrow ? ReadStep::ShortNameByContrast : ReadStep::DarkBoxByContrast;
            if (auto name =
                    reader.try_box(c.image(found->box), c.image(found->crop), true, narrow, step, "contrast_box"))
                return name;
        }
    }
    return std::nullopt;
}

}  // namespace further_steps
