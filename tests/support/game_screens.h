#pragma once
// Test screens as the game shows them (tools/gamescreen), one per reader
// edge case: a resolution, a placement, a tooltip against an edge of the
// reader's capture, labels touching the box, a wrapped name, no tooltip.

#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include <opencv2/core/mat.hpp>

#include "base/desktop.h"
#include "game_screen.h"

namespace game_screens {

inline const QSize k1080{1920, 1080};
inline const QSize k1440{2560, 1440};
inline const QSize k2160{3840, 2160};

// The rectangle the reader's first attempt captures for a rest at the
// pointer: 600 x 80 times its scale, centred 200 px right of and 20 px above.
QRect first_capture(QPoint pointer, QSize screen);

enum class Where {
    Placed,  // where the placement puts it
    CaptureLeft,  // flush against that edge of the first capture, inside it
    CaptureRight,
    CaptureTop,
    CaptureBottom,
    LabelsBelow,  // centred on the capture, its bottom edge on a row of cells whose labels sit just below
    ScreenRight,  // a rest near the screen's right edge: the game moves the box left, out of the capture
    Nowhere,  // no tooltip at all
};

struct Case {
    std::string label;
    QSize screen = k1080;
    std::string name;  // the item's full name (from the bundled list); unused for Nowhere
    gamescreen::Placement placement = gamescreen::Placement::Anchored;
    Where where = Where::Placed;
    int wrap_width = gamescreen::kWrapWidth;  // text px at 1080p beyond which the name wraps
    bool beside_dark_item = false;  // rest where a dark item in the capture looks like a box
    gamescreen::Look look{};  // the player's brightness settings, on the whole screen
    // The game's language (its code or the price files'); empty: English. The
    // item is still named by its English name above; the screen shows the
    // locale's names in the language's font.
    std::string language{};
};

struct Screen {
    cv::Mat image;  // blue-green-red, the whole screen
    QPoint pointer;
    std::optional<gamescreen::Tooltip> tooltip;
};

// The bundled item list, read once.
const std::vector<gamescreen::Item>& items();
const gamescreen::Item* find_item(const std::string& name);
// The items as a language names them (tests/data/locales/), read once; for
// English the bundled list.
const std::vector<gamescreen::Item>& items(const GameLanguage& language);

// Draws the case's screen; throws std::runtime_error for an unknown name or
// language, or an item the language's locale lacks.
Screen make(const Case& c);

// The stash at 1080p with a tooltip of this name (any text: no item of the
// bundled list needed) where the reader looks first.
Screen with_name(const std::string& name);

// QImage to an 8-bit blue-green-red cv::Mat.
cv::Mat to_mat(const QImage& image);

// The monitors' images as one desktop image, its top-left pixel the
// monitors' top-left corner, black where no monitor is.
cv::Mat desktop_image(const std::vector<DesktopRect>& layout, const std::vector<cv::Mat>& monitors);

// A desktop of several monitors, the primary first: the case's screen on
// monitor `on` (its screen size that monitor's), the stash with no tooltip
// on the others, dark cells and labels right up to the shared edges.
struct Desktop {
    cv::Mat image;
    std::vector<DesktopRect> layout;
    QPoint pointer;  // desktop pixels
    std::optional<gamescreen::Tooltip> tooltip;  // in the game's monitor's own pixels
};
Desktop on_desktop(Case game, const std::vector<DesktopRect>& layout, std::size_t on);

}  // namespace game_screens
