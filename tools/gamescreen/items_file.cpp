/*
 * Builds the list of items a screen shows from JSON files. items_in loads the bundled list first
 * and, for a language other than English, passes it to localized_items, which swaps in the names
 * of that language's locale file, matched by id. Both loaders throw rather than return an empty
 * list, so a caller that gets one has at least one item.
 */
#include "items_file.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gamescreen {

std::vector<Item> load_items(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const auto doc = QJsonDocument::fromJson(file.readAll());
    std::vector<Item> items;
    // Text that is no JSON, or whose top level is no array, gives an empty array here and so ends
    // in the "no items" exception.
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        Item item{o.value("id").toString(), o.value("name").toString(), o.value("shortName").toString(), {}};
        // Only the name is required: a missing id or shortName stays an empty string.
        if (!item.name.isEmpty()) items.push_back(std::move(item));
    }
    if (items.empty()) throw std::runtime_error("no items in " + path.toStdString());
    return items;
}

std::vector<Item> localized_items(const std::vector<Item>& items, const QString& locale_file) {
    QFile file(locale_file);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + locale_file.toStdString());
    const QJsonObject names = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<Item> out;
    for (const Item& item : items) {
        // An id the locale lacks gives an empty object and so an empty name, which drops the item.
        const QJsonObject o = names.value(item.id).toObject();
        const QString name = o.value("name").toString();
        if (name.isEmpty()) continue;
        // An English name already set is carried on, so localizing a localized list does not
        // replace it with a foreign one.
        out.push_back({item.id, name, o.value("shortName").toString(),
                       item.english_name.isEmpty() ? item.name : item.english_name});
    }
    if (out.empty()) throw std::runtime_error("no items named in " + locale_file.toStdString());
    return out;
}

QString locale_file(const QString& folder, const GameLanguage& language) {
    return folder + "/" + QString::fromUtf8(language.game_code.data(), static_cast<int>(language.game_code.size())) +
           ".json";
}

std::string language_help(std::size_t column) {
    std::string option = "  --lang CODE";
    // With column 20 the 13 characters of the option are padded to 20; a column below 14 still
    // leaves one space before the text.
    option.resize(std::max(column, option.size() + 1), ' ');
    const std::string indent(column, ' ');
    return option + "the game's language, by its code or the price files' (de, zh, ...):\n" + indent + game_codes() +
           "\n" + indent + "names and short names from tests/data/locales/CODE.json, items it lacks\n" + indent +
           "left out (default en: the item list as it is); names in Chinese, Japanese\n" + indent +
           "or Korean script in Noto Sans CJK\n";
}

std::vector<Item> items_in(const GameLanguage& language, const QString& items_file, const QString& locales_folder) {
    // The test below compares addresses, so English means the very object english_language()
    // returns, not an equal copy of it.
    std::vector<Item> items = load_items(items_file);
    // English: the bundled list, the price store's own names (the locale's are older).
    if (&language == &english_language()) return items;
    return localized_items(items, locale_file(locales_folder, language));
}

}  // namespace gamescreen
