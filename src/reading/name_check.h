#pragma once
// Whether a reading names an item: the name heuristic, and the price
// store's check where there is one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace name_check {

// The name heuristic on a cleaned text: length, the share of letters and
// name characters, words long enough.
bool is_valid_item_name(const std::string& text);

// clean_ocr_text; for a language written without spaces (Chinese,
// Japanese) also without the spaces the engine puts between its characters.
std::string cleaned(std::string_view raw, bool unspaced);

// The name a raw reading gives, or none. With the store's check
// (names_item): a full name it confirms, the first two lines joined (a
// wrapped name), else the first line. Without: the name heuristic, and
// nothing when needs_store.
std::optional<std::string> accepted(const std::string& raw, bool needs_store,
                                    const std::function<bool(const std::string&)>& names_item, bool unspaced);

}  // namespace name_check
