#pragma once
// The items a screen shows: the bundled list, named as the game names them
// in the player's language.

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

#include "base/game_language.h"

namespace gamescreen {

struct Item {
    QString id;
    QString name;
    QString short_name;
    QString english_name{};  // in another language: the English name, which picks the item's shape and icon
};

// The bundled list: a JSON array of {id, name, shortName}. Throws
// std::runtime_error when it cannot be read or holds no named item.
std::vector<Item> load_items(const QString& path);

// The items as the game names them in one of its languages, from its locale
// file: a JSON object of id -> {name, shortName}, as tests/data/locales/
// holds. Items the locale lacks are left out, so screens of that language
// never show them. Throws std::runtime_error when the file cannot be read or
// names none of the items.
std::vector<Item> localized_items(const std::vector<Item>& items, const QString& locale_file);
// folder/<the game's code>.json
QString locale_file(const QString& folder, const GameLanguage& language);
// The bundled list for English, the locale's names for any other language.
std::vector<Item> items_in(const GameLanguage& language, const QString& items_file, const QString& locales_folder);
// --lang for the tools' help: what it takes and gives, the text from column on.
std::string language_help(std::size_t column);

}  // namespace gamescreen
