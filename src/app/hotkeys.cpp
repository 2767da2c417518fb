/*
 * Reduces a key event to a name, then looks that name up in one table whose rows also hold the
 * console line for each hotkey.
 */
#include "app/hotkeys.h"

#include "base/config.h"
#include "base/text_normalize.h"

namespace {

struct HotkeyKey {
    Hotkey hotkey;
    std::string_view setting;
    std::string_view fixed;
    std::string_view pressed;
};

constexpr HotkeyKey kHotkeys[] = {
    {Hotkey::calibrate, config::CALIBRATE_KEY, config::CALIBRATE_KEY_NAME, "[HOTKEY] F8 pressed - OCR Calibration"},
    {Hotkey::toggle_scanner, config::TOGGLE_SCANNER_KEY, config::TOGGLE_SCANNER_KEY_NAME,
     "[HOTKEY] F9 pressed - Toggle Scanner"},
    {Hotkey::exit, config::EXIT_KEY, config::EXIT_KEY_NAME, "[HOTKEY] F10 pressed - Exit Program"},
};

}  // namespace

std::string key_name(const platform::KeyEvent& key) {
    if (key.name && !key.name->empty()) return *key.name;
    std::string text = key.text;
    // A key whose text comes quoted, as 'a', is matched as plain a.
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    return text;
}

std::optional<Hotkey> hotkey_of(const platform::KeyEvent& key) {
    const std::string name = key_name(key);
    // Rows are tried in order and the first match wins, so two hotkeys set to the same key give
    // the earlier row.
    for (const HotkeyKey& k : kHotkeys)
        if (ascii_lower(name) == ascii_lower(k.setting) || name == k.fixed) return k.hotkey;
    return std::nullopt;
}

std::string_view pressed_line(Hotkey hotkey) {
    for (const HotkeyKey& k : kHotkeys)
        if (k.hotkey == hotkey) return k.pressed;
    // A hotkey without a row gives an empty line.
    return {};
}
