#pragma once
// How the player's brightness and colour settings, or an HDR desktop, change
// the whole screen: every channel of every pixel goes through
//   out = clamp(round(255 * (in / 255) ^ (1 / gamma)) + brightness, 0, 255)
// so a gamma above 1 lifts the dark levels and one below 1 sinks them, and
// brightness then shifts every level by that many grey levels. Players set
// gamma 0.6 to 1.6 and brightness -25 to +25; 1 and 0 leave the screen as drawn.

#include <cstddef>
#include <string>

#include <QImage>

namespace gamescreen {

struct Look {
    double gamma = 1.0;
    int brightness = 0;
    bool plain() const { return gamma == 1.0 && brightness == 0; }
};
// The range the tools accept.
inline constexpr double kMinGamma = 0.25, kMaxGamma = 4.0;
inline constexpr int kMaxBrightness = 128;
bool valid(const Look& look);
// One channel level through the look.
int look_level(int level, const Look& look);
// The image with every pixel through the look (RGB32 or ARGB32 images keep
// their format; others come back as RGB32).
QImage with_look(QImage image, const Look& look);
// --gamma and --brightness for the tools' help, the text from column on.
std::string look_help(std::size_t column);

}  // namespace gamescreen
