#pragma once
// The provider's translation files ({"data": {"<key>": "<text>", ...}}) and
// its traders file, read for what the item list needs of them.

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json_text.h"

// Key -> text; both point into the text, which is parsed in place.
using Translations = std::unordered_map<std::string_view, std::string_view>;

// Throws std::runtime_error naming file when the text is damaged or holds no
// "data" object.
Translations read_translations(json::Text& text, const char* file);

// The text under key, or the key itself: a value that is no key is kept as
// it stands.
std::string_view translated(const Translations& names, std::string_view key);

// Whether a name is still the translation key it was ("<id> Name"): the
// translation lacked it.
bool is_untranslated(std::string_view name, std::string_view id);

// Trader id -> the trader's name as shown. A name the translation lacks is
// the trader's normalized name with a capital ("btr-driver" -> "Btr driver")
// rather than its key. Throws std::runtime_error when the file is damaged.
using TraderNames = std::unordered_map<std::string, std::string>;
TraderNames read_trader_names(json::Text& traders, const Translations& names);
