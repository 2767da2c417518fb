/*
 * Turns a game mode into its kModes index or its label text.
 */
#include "ui/mode_choice.h"

#include <string_view>

int mode_index(GameMode mode) {
    for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i)
        if (kModes[i] == mode) return i;
    return 0;
}

QString mode_label(GameMode mode) {
    const std::string_view label = game_mode_label(mode);
    // The length is passed because a string_view need not be null-terminated.
    return QString::fromUtf8(label.data(), static_cast<int>(label.size()));
}
