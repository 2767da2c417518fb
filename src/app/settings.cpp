#include "app/settings.h"

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include "base/console.h"

namespace {

// One saved value: its key, how its text is read (false: not understood, the
// value keeps its default), the text it is saved as (none: the key is left
// out), and what a good value looks like, for the warning.
struct Entry {
    const char* key;
    bool (*read)(const std::string& text, PlayerSettings& into);
    std::optional<std::string> (*write)(const PlayerSettings& from);
    const char* expected;
};

bool read_url(const std::string& text, std::optional<std::string>& into) {
    if (text.empty()) return true;  // an empty value asks for the usual address
    const QString lower = QString::fromStdString(text).toLower();
    if (!lower.startsWith("http://") && !lower.startsWith("https://")) return false;
    into = text;
    return true;
}

const Entry kEntries[] = {
    {"game_mode",
     [](const std::string& text, PlayerSettings& into) {
         const std::optional<GameMode> mode = parse_game_mode(text);
         if (mode) into.game_mode = *mode;
         return mode.has_value();
     },
     [](const PlayerSettings& from) -> std::optional<std::string> {
         return std::string(game_mode_name(from.game_mode));
     },
     "regular or pve"},
    {"files_url", [](const std::string& text, PlayerSettings& into) { return read_url(text, into.files_url); },
     [](const PlayerSettings& from) { return from.files_url; }, "an http:// or https:// address"},
    {"api_url", [](const std::string& text, PlayerSettings& into) { return read_url(text, into.api_url); },
     [](const PlayerSettings& from) { return from.api_url; }, "an http:// or https:// address"},
};

std::unique_ptr<QSettings> open_settings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Brimlook", "brimlook");
}

void warn(const std::string& file, const std::string& problem) {
    console::line("[WARNING] Settings file " + file + ": " + problem);
}

// Qt's reader passes over most damage without a word (binary junk, lines that
// are no "key=value"), so the text is checked first. Empty: it looks sound.
std::string damage_of(const QByteArray& bytes) {
    if (bytes.contains('\0')) return "damaged (not text)";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return "damaged (not UTF-8 text)";
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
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
    if (!info.exists()) return settings;

    QFile raw(path);
    if (info.isDir() || !raw.open(QIODevice::ReadOnly)) {
        warn(name, "cannot be read; using the defaults");
        return settings;
    }
    std::string damage = damage_of(raw.readAll());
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
        if (!file->contains(entry.key)) continue;
        const std::optional<std::string> text = text_of(file->value(entry.key));
        if (text && entry.read(*text, settings)) continue;
        warn(name, std::string(entry.key) + " '" + text.value_or("(not text)") + "' is not understood (expected " +
                       entry.expected + "); using the default");
    }
    return settings;
}

bool save_player_settings(const PlayerSettings& settings) {
    const std::unique_ptr<QSettings> file = open_settings();
    for (const Entry& entry : kEntries) {
        if (const std::optional<std::string> text = entry.write(settings))
            file->setValue(entry.key, QString::fromStdString(*text));
        else
            file->remove(entry.key);
    }
    file->sync();
    // After a save over a damaged file Qt still reports the old damage: only
    // a refused write counts.
    if (file->status() == QSettings::AccessError) {
        warn(file->fileName().toStdString(), "cannot be written; the change lasts until the program ends");
        return false;
    }
    return true;
}
