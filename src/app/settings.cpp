/*
 * Loads and saves the player's settings through one table, kEntries, whose rows pair a key with a
 * reader and a writer. Loading starts from a default PlayerSettings, checks the raw file for
 * damage before taking a value, then lets the row of each key that is present change its field,
 * and warns about text that was rejected or clamped. Saving walks the same table and writes a
 * row's text or removes its key. Both reach the file through open_settings(), and a new setting
 * needs a field in PlayerSettings and a row here.
 */
#include "app/settings.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <type_traits>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include "base/console.h"
#include "base/game_language.h"

namespace {

// How a saved value's text was taken.
enum class Reading {
    understood,
    clamped,  // a number out of range: the nearest end of it is kept
    not_understood,  // the value keeps its default
};

// One saved value: its key, how its text is read, the text it is saved as
// (none: the key is left out), and what a good value looks like, for the
// warning.
struct Entry {
    const char* key;
    // Must leave the field alone when it returns not_understood, because the loader then reports
    // that the default is in use.
    Reading (*read)(const std::string& text, PlayerSettings& into);
    // Also supplies the value named in the warning after a clamp.
    std::optional<std::string> (*write)(const PlayerSettings& from);
    const char* expected;
};

Reading read_url(const std::string& text, std::optional<std::string>& into) {
    if (text.empty()) return Reading::understood;  // an empty value asks for the usual address
    const QString lower = QString::fromStdString(text).toLower();
    if (!lower.startsWith("http://") && !lower.startsWith("https://")) return Reading::not_understood;
    into = text;
    return Reading::understood;
}

// A whole number in decimal; one beyond 64 bits still counts as a number, at
// the far end on its side.
template <auto Field, long long Low, long long High>
Reading read_number(const std::string& text, PlayerSettings& into) {
    long long number = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The whole text must be used up. from_chars skips no spaces and takes no plus sign, so " 3",
    // "+3" and "3x" are all refused.
    if (stop != end || text.empty() || (error != std::errc() && error != std::errc::result_out_of_range))
        return Reading::not_understood;
    // On overflow from_chars leaves number at 0 but still passes over the digits, so the sign
    // picks the end: "-99999999999999999999" becomes Low, and the same digits without the minus
    // become High.
    if (error == std::errc::result_out_of_range) number = text.front() == '-' ? Low : High;
    const long long kept = std::clamp(number, Low, High);
    // Narrowed only after the clamp, so an int field cannot wrap: 5000000000 for
    // intel_center_level is already 3 here. Low and High must therefore fit the field's type.
    into.*Field = static_cast<std::remove_reference_t<decltype(into.*Field)>>(kept);
    // The error is tested as well because after an overflow number already equals Low or High, and
    // comparing it with kept would report it as understood.
    return kept == number && error == std::errc() ? Reading::understood : Reading::clamped;
}

template <auto Field>
std::optional<std::string> write_number(const PlayerSettings& from) {
    return std::to_string(from.*Field);
}

// QSettings' own words for a bool, and 1 and 0; any case.
template <bool PlayerSettings::*Field>
Reading read_flag(const std::string& text, PlayerSettings& into) {
    const QString word = QString::fromStdString(text).toLower();
    if (word != "true" && word != "false" && word != "1" && word != "0") return Reading::not_understood;
    into.*Field = word == "true" || word == "1";
    return Reading::understood;
}

// Writes words that read_flag() accepts, so a saved flag reads back the same.
template <bool PlayerSettings::*Field>
std::optional<std::string> write_flag(const PlayerSettings& from) {
    return std::string(from.*Field ? "true" : "false");
}

// The table's expected texts are plain literals; a changed limit stops the build at the assertion,
// as a reminder to change those texts too.
constexpr long long kIntelMax = config::INTEL_CENTER_MAX_LEVEL;
constexpr long long kManagementMax = config::HIDEOUT_MANAGEMENT_MAX_LEVEL;
// The warnings below name these ends.
static_assert(kIntelMax == 3 && kManagementMax == 51 && config::PER_SLOT_THRESHOLD_MAX == 1000000000);

// Values are read, and warnings printed, in row order. The lambdas capture nothing, which is what
// lets them convert to the plain function pointers in Entry.
const Entry kEntries[] = {
    {"game_mode",
     [](const std::string& text, PlayerSettings& into) {
         const std::optional<GameMode> mode = parse_game_mode(text);
         if (mode) into.game_mode = *mode;
         return mode ? Reading::understood : Reading::not_understood;
     },
     [](const PlayerSettings& from) -> std::optional<std::string> {
         return std::string(game_mode_name(from.game_mode));
     },
     "regular, pve or pvp-season"},
    {"language",
     [](const std::string& text, PlayerSettings& into) {
         if (text.empty()) return Reading::understood;  // as the game says
         const GameLanguage* language = find_game_language(text);
         // The matched entry's game_code is stored, not the text that found it.
         if (language) into.language = std::string(language->game_code);
         return language ? Reading::understood : Reading::not_understood;
     },
     [](const PlayerSettings& from) -> std::optional<std::string> {
         // No choice is saved as no key, which loads as the empty default again.
         if (from.language.empty()) return std::nullopt;
         return from.language;
     },
     "a language code of the game such as en, ru, ge, fr, ch, or empty for the game's own"},
    {"files_url", [](const std::string& text, PlayerSettings& into) { return read_url(text, into.files_url); },
     [](const PlayerSettings& from) { return from.files_url; }, "an http:// or https:// address"},
    {"api_url", [](const std::string& text, PlayerSettings& into) { return read_url(text, into.api_url); },
     [](const PlayerSettings& from) { return from.api_url; }, "an http:// or https:// address"},
    {"intel_center_level", read_number<&PlayerSettings::intel_center_level, 0, kIntelMax>,
     write_number<&PlayerSettings::intel_center_level>, "a whole number from 0 to 3"},
    {"hideout_management_level", read_number<&PlayerSettings::hideout_management_level, 0, kManagementMax>,
     write_number<&PlayerSettings::hideout_management_level>, "a whole number from 0 to 51"},
    {"per_slot_threshold", read_number<&PlayerSettings::per_slot_threshold, 0, config::PER_SLOT_THRESHOLD_MAX>,
     write_number<&PlayerSettings::per_slot_threshold>, "a whole number of roubles from 0 to 1000000000"},
    {"show_per_slot", read_flag<&PlayerSettings::show_per_slot>, write_flag<&PlayerSettings::show_per_slot>,
     "true or false"},
    {"show_best_sale", read_flag<&PlayerSettings::show_best_sale>, write_flag<&PlayerSettings::show_best_sale>,
     "true or false"},
    {"show_flea_after_fee", read_flag<&PlayerSettings::show_flea_after_fee>,
     write_flag<&PlayerSettings::show_flea_after_fee>, "true or false"},
    {"show_trend", read_flag<&PlayerSettings::show_trend>, write_flag<&PlayerSettings::show_trend>, "true or false"},
    {"show_needed", read_flag<&PlayerSettings::show_needed>, write_flag<&PlayerSettings::show_needed>, "true or false"},
    {"show_ammo", read_flag<&PlayerSettings::show_ammo>, write_flag<&PlayerSettings::show_ammo>, "true or false"},
    {"show_armor", read_flag<&PlayerSettings::show_armor>, write_flag<&PlayerSettings::show_armor>, "true or false"},
    {"show_uses", read_flag<&PlayerSettings::show_uses>, write_flag<&PlayerSettings::show_uses>, "true or false"},
    {"show_best_craft", read_flag<&PlayerSettings::show_best_craft>, write_flag<&PlayerSettings::show_best_craft>,
     "true or false"},
    {"show_chart", read_flag<&PlayerSettings::show_chart>, write_flag<&PlayerSettings::show_chart>, "true or false"},
};

// Format, scope and names are fixed here alone, so loading, saving and the reported path agree on
// one file. It is held by pointer because a QSettings cannot be copied or moved.
std::unique_ptr<QSettings> open_settings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Brimlook", "brimlook");
}

void warn(const std::string& file, const std::string& problem) {
    console::line("[WARNING] Settings file " + file + ": " + problem);
}

// Qt's reader passes over most damage without a word (binary junk, lines that
// are no "key=value"), so the text is checked first. Empty: it looks sound.
std::string damage_of(const QByteArray& bytes) {
    // Needs its own test: a null byte is valid UTF-8, so the decoder below would let it pass.
    if (bytes.contains('\0')) return "damaged (not text)";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return "damaged (not UTF-8 text)";
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the '\r' that a Windows line ending leaves after the split.
        QString line = lines[i].trimmed();
        // A byte order mark would otherwise hide the '[' of a section on the first line.
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.contains('=')) continue;
        if (line.startsWith('[') && line.endsWith(']')) continue;
        return "damaged (line " + std::to_string(i + 1) + " is neither a [section] nor key=value)";
    }
    return {};
}

// The value as text; none when it is not text (a @Variant(...) value).
// Unquoted commas make Qt split a value into a list: put it together again.
std::optional<std::string> text_of(const QVariant& value) {
    // For example, per_slot_threshold=10,000 arrives as the list "10", "000"; joined to "10,000"
    // it is refused by read_number() instead of passing as 10.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    return std::nullopt;
}

}  // namespace

std::string player_settings_file() { return open_settings()->fileName().toStdString(); }

PlayerSettings load_player_settings() {
    PlayerSettings settings;
    const std::unique_ptr<QSettings> file = open_settings();
    const QString path = file->fileName();
    const std::string name = path.toStdString();
    const QFileInfo info(path);
    // Must come before the open below, which would fail on a missing file and print a warning.
    if (!info.exists()) return settings;

    QFile raw(path);
    // A directory at this path passes the exists() test, so it is caught here.
    if (info.isDir() || !raw.open(QIODevice::ReadOnly)) {
        warn(name, "cannot be read; using the defaults");
        return settings;
    }
    std::string damage = damage_of(raw.readAll());
    // Qt's status is consulted only when damage_of() found nothing, so its more exact message,
    // with a line number, wins.
    if (damage.empty() && file->status() == QSettings::FormatError) damage = "damaged (not INI text)";
    if (damage.empty() && file->status() == QSettings::AccessError) {
        warn(name, "cannot be read; using the defaults");
        return settings;
    }
    if (!damage.empty()) {
        warn(name, damage + "; using the defaults");
        return settings;
    }

    for (const Entry& entry : kEntries) {
        // An absent key keeps its default without a warning.
        if (!file->contains(entry.key)) continue;
        const std::optional<std::string> text = text_of(file->value(entry.key));
        const Reading reading = text ? entry.read(*text, settings) : Reading::not_understood;
        if (reading == Reading::understood) continue;
        const std::string named = std::string(entry.key) + " '" + text.value_or("(not text)") + "' ";
        // settings already holds the clamped number, so write() gives the value now in force:
        // intel_center_level '7' is out of range (expected a whole number from 0 to 3); using 3.
        if (reading == Reading::clamped)
            warn(name, named + "is out of range (expected " + entry.expected + "); using " +
                           entry.write(settings).value_or(""));
        else
            warn(name, named + "is not understood (expected " + entry.expected + "); using the default");
    }
    return settings;
}

bool save_player_settings(const PlayerSettings& settings) {
    const std::unique_ptr<QSettings> file = open_settings();
    for (const Entry& entry : kEntries) {
        // A field without text loses its key; otherwise an address cleared by the player would
        // come back from the file at the next load.
        if (const std::optional<std::string> text = entry.write(settings))
            file->setValue(entry.key, QString::fromStdString(*text));
        else
            file->remove(entry.key);
    }
    // setValue() and remove() may only change memory; sync() forces the write, so the status read
    // after it tells whether the file took the change.
    file->sync();
    // After a save over a damaged file Qt still reports the old damage: only
    // a refused write counts.
    if (file->status() == QSettings::AccessError) {
        warn(file->fileName().toStdString(), "cannot be written; the change lasts until the program ends");
        return false;
    }
    return true;
}
