#pragma once
// The program's settings. Constants only: nothing reads them from files,
// the command line or the environment.

#include <array>
#include <cstdint>
#include <string_view>

namespace config {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr std::string_view TARKOV_API_URL = "https://api.tarkov.dev/graphql";
// The data provider's static price files, tried before the GraphQL request.
inline constexpr std::string_view PRICE_FILES_URL = "https://json.tarkov.dev";

inline constexpr double OVERLAY_OPACITY = 0.95;
inline constexpr int TOOLTIP_OFFSET_X = 25;
inline constexpr int TOOLTIP_OFFSET_Y = -125;

inline constexpr Rgb BG_COLOR{30, 30, 30};
inline constexpr Rgb TEXT_COLOR{255, 255, 255};
inline constexpr Rgb HIGHLIGHT_COLOR{255, 215, 0};
inline constexpr Rgb TRADER_COLOR{100, 200, 100};
inline constexpr Rgb FLEA_COLOR{200, 100, 200};
// Quiet colours of the value rows: a small per-slot value, the 48-hour trend.
inline constexpr Rgb MUTED_COLOR{128, 128, 128};
inline constexpr Rgb TREND_UP_COLOR{110, 180, 110};
inline constexpr Rgb TREND_DOWN_COLOR{200, 110, 110};
// Prices a day old or more.
inline constexpr Rgb WARNING_COLOR{230, 150, 60};
// A round against an armour class: goes through, may, seldom does.
inline constexpr Rgb VERDICT_GOOD_COLOR{70, 150, 70};
inline constexpr Rgb VERDICT_SOME_COLOR{190, 160, 40};
inline constexpr Rgb VERDICT_POOR_COLOR{170, 60, 60};

inline constexpr double SCREENSHOT_DELAY = 0.1;
inline constexpr double HOVER_DELAY = 0.7;

inline constexpr std::string_view CALIBRATE_KEY = "F8";
inline constexpr std::string_view TOGGLE_SCANNER_KEY = "F9";
inline constexpr std::string_view EXIT_KEY = "F10";
// The listeners' names of the three function keys; each hotkey also answers
// to its own, whatever the key settings say.
inline constexpr std::string_view CALIBRATE_KEY_NAME = "f8";
inline constexpr std::string_view TOGGLE_SCANNER_KEY_NAME = "f9";
inline constexpr std::string_view EXIT_KEY_NAME = "f10";

// The price list: its refresh interval in seconds and its cache file in the
// working folder (the PvP list; PvE's is "price_database_pve.json").
inline constexpr int PRICE_UPDATE_INTERVAL = 600;
inline constexpr std::string_view PRICE_DATABASE_FILE = "price_database.json";

inline constexpr std::string_view VERSION = "1.0.5";
// No web site yet: the reserved .example domain keeps every stranger's host out.
inline constexpr std::string_view UPDATE_CHECK_URL = "https://brimlook.example/version.txt";
inline constexpr std::string_view DOWNLOAD_PAGE_URL = "https://brimlook.example/";
inline constexpr int UPDATE_CHECK_INTERVAL = 3600;

inline constexpr bool SHOW_FLEA_PRICES = true;
inline constexpr bool SHOW_AVG_24H = true;
inline constexpr bool SHOW_TRADER_PRICES = true;

inline constexpr std::string_view CURRENCY_SYMBOL = "₽";

// The player's choices' ranges: the hideout levels the flea fee depends on,
// and the per-slot value (roubles) the price tooltip counts as worth the space.
inline constexpr int INTEL_CENTER_MAX_LEVEL = 3;
inline constexpr int HIDEOUT_MANAGEMENT_MAX_LEVEL = 51;
inline constexpr long long PER_SLOT_THRESHOLD = 10000;
inline constexpr long long PER_SLOT_THRESHOLD_MAX = 1000000000;  // an int's worth, for the dialog's field

inline constexpr bool DEBUG_MODE = false;
inline constexpr std::string_view DEBUG_FOLDER = "debug_screenshots";

}  // namespace config
