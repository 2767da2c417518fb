/*
 * Applies the player's gamma and brightness to single levels and to whole images, and writes the
 * matching help text. with_look gets each of its levels from look_level, so both give the same
 * result. Neither of them checks the range; that is left to valid.
 */
#include "brightness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace gamescreen {

// A NaN gamma fails both comparisons, so it is refused too.
bool valid(const Look& look) {
    return look.gamma >= kMinGamma && look.gamma <= kMaxGamma && std::abs(look.brightness) <= kMaxBrightness;
}

int look_level(int level, const Look& look) {
    // The level is clamped first because pow of a negative base with a fractional exponent is NaN.
    // With gamma 2 and brightness 10, level 64 lifts to 127.7, rounds to 128 and ends at 138.
    const double lifted = 255.0 * std::pow(std::clamp(level, 0, 255) / 255.0, 1.0 / look.gamma);
    return std::clamp(static_cast<int>(std::lround(lifted)) + look.brightness, 0, 255);
}

QImage with_look(QImage image, const Look& look) {
    // A plain look returns early, so the image keeps its format here, whatever it is.
    if (look.plain()) return image;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Channels have only 256 levels, so pow runs 256 times instead of three times a pixel.
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(look_level(v, look));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            row[x] = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
        }
    }
    return image;
}

std::string look_help(std::size_t column) {
    const auto option = [column](std::string name) {
        // Pads to column but leaves at least one space: the 16 characters of "  --brightness B"
        // become 17 when column is 10.
        name.resize(std::max(column, name.size() + 1), ' ');
        return name;
    };
    const std::string indent(column, ' ');
    std::ostringstream text;
    text << option("  --gamma G") << "the game's brightness settings or an HDR desktop, on the whole screen:\n"
         << option("  --brightness B") << "every channel becomes clamp(255 * (in / 255) ^ (1 / G) + B, 0, 255);\n"
         << indent << "G above 1 lifts the darks, below 1 sinks them (players: 0.6 to 1.6;\n"
         << indent << "accepted " << kMinGamma << " to " << kMaxGamma
         << ", default 1); B shifts all levels by B grey levels\n"
         << indent << "(players: -25 to +25; accepted " << -kMaxBrightness << " to " << kMaxBrightness
         << ", default 0)\n";
    return text.str();
}

}  // namespace gamescreen
