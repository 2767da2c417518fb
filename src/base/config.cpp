/*
 * Turns a colour into "#rrggbb" text: {255, 215, 0} gives "#ffd700".
 */
#include "config.h"

#include <cstdio>
#include <string>

namespace config {

std::string color_hex(const Rgb& rgb) {
    // Seven characters and the closing null.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

}  // namespace config
