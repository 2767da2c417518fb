/*
 * Finds the game's settings file, reads a language out of its text and falls back to English when
 * a step fails. The parsing step prints nothing: it returns either a language or a phrase such as
 * "is not a JSON object", which the detecting step puts after the file's path in one warning line.
 */
#include "app/game_settings.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <rapidjson/error/en.h>

#include "base/console.h"
#include "base/json_text.h"
#include "platform/platform.h"

std::optional<std::string> game_settings_file() {
    const std::string folder = platform::roaming_app_data_folder();
    if (folder.empty()) return std::nullopt;
    return folder + "\\Battlestate Games\\Escape from Tarkov\\Settings\\Game.ini";
}

LanguageReading language_from_game_settings(std::string_view text) {
    // Byte offsets in the error text below count from after the mark, so an error at file byte 13
    // is told as byte 10.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const rapidjson::Document doc = json::document(text);
    if (doc.HasParseError())
        return {nullptr, std::string("is not JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                             std::to_string(doc.GetErrorOffset()) + ")"};
    if (!doc.IsObject()) return {nullptr, "is not a JSON object"};
    const auto it = doc.FindMember("Language");
    if (it == doc.MemberEnd()) return {nullptr, "names no \"Language\""};
    if (!it->value.IsString()) return {nullptr, "has a \"Language\" that is not text"};
    const std::string code(it->value.GetString(), it->value.GetStringLength());
    const GameLanguage* language = find_game_language_by_game_code(code);
    if (!language) return {nullptr, "names a language Brimlook does not know ('" + code + "')"};
    return {language, {}};
}

const GameLanguage& detect_game_language(const std::optional<std::string>& path) {
    if (!path) return english_language();
    // The return type is spelled out because a deduced one would copy the language and leave the
    // caller a reference to a temporary. It reads *path, so it may be called only after the check
    // above.
    auto warn = [&](const std::string& problem) -> const GameLanguage& {
        console::line("[WARNING] The game's settings file " + *path + " " + problem + "; using English");
        return english_language();
    };
    const QString file_name = QString::fromStdString(*path);
    const QFileInfo info(file_name);
    if (!info.exists()) return warn("was not found");
    // Far larger than the game writes it: not its settings file.
    constexpr qint64 kMaxBytes = 4 << 20;
    QFile file(file_name);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) return warn("cannot be read");
    // Checked before readAll so that a huge file is not loaded; 4 << 20 is 4194304 bytes, and a
    // file of exactly that size still passes.
    if (file.size() > kMaxBytes) return warn("is too large to be the game's settings");
    const QByteArray bytes = file.readAll();
    const LanguageReading reading =
        language_from_game_settings({bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!reading.language) return warn(reading.problem);
    return *reading.language;
}
