// The game's language from the game's own settings file: the reading of its
// text, and the file's troubles, each a warning and English, never a stop.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_settings.h"
#include "console_lines.h"
#include "files.h"

TEST(GameSettings, TextNamesTheLanguageByTheGamesCode) {
    // The nested "Language" in the second row must be passed over: the answer is "ge", not "fr".
    // Capital letters are accepted and give the table's own spelling, "EN" becoming "en".
    const struct {
        std::string text;
        const char* game_code;  // null: refused
        const char* problem;  // the start of what is said
    } cases[] = {
        {R"({"Language": "ru"})", "ru", ""},
        {R"({"Theme": 2, "Language": "ge", "Other": {"Language": "fr"}})", "ge", ""},
        {"\xEF\xBB\xBF{\n  \"Language\": \"ch\"\n}\n", "ch", ""},  // with a byte-order mark
        {R"({"Language": "es-mx"})", "es-mx", ""},
        {R"({"Language": "EN"})", "en", ""},
        {R"({"Language": "de"})", nullptr, "names a language Brimlook does not know ('de')"},  // the files' code
        {R"({"Language": "ua"})", nullptr, "names a language Brimlook does not know ('ua')"},
        {R"({"Language": 7})", nullptr, "has a \"Language\" that is not text"},
        {R"({"Sound": 1})", nullptr, "names no \"Language\""},
        {R"(["ru"])", nullptr, "is not a JSON object"},
        {"[Game]\nLanguage=ru\n", nullptr, "is not JSON ("},
        {R"({"Language": "ru")", nullptr, "is not JSON ("},  // cut short
        {"", nullptr, "is not JSON ("},
        {R"({"Language": "ru"} trailing)", nullptr, "is not JSON ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LanguageReading reading = language_from_game_settings(c.text);
        if (c.game_code) {
            // Fatal, since the next line goes through the pointer; the problem is printed to tell
            // why there was none.
            ASSERT_NE(reading.language, nullptr) << reading.problem;
            EXPECT_EQ(reading.language->game_code, c.game_code);
        } else {
            EXPECT_EQ(reading.language, nullptr);
            // rfind from position 0 can match at the start alone, so this asks whether the problem
            // begins with the text. What the JSON parser adds after the bracket is left open.
            EXPECT_EQ(reading.problem.rfind(c.problem, 0), 0u) << reading.problem;
        }
    }
}

TEST(GameSettings, FileTroublesWarnAndGiveEnglish) {
    ScratchDir dir;
    const std::string file = dir.file("Game.ini");
    const struct {
        const char* what;
        std::string content;  // none: no file; "/": a folder in its place
        const char* game_code;
        const char* warning;  // after "[WARNING] The game's settings file PATH "
    } cases[] = {
        {"Russian", R"({"Language":"ru","Graphics":{}})", "ru", nullptr},
        {"missing", "", "en", "was not found; using English"},
        {"unreadable", "/", "en", "cannot be read; using English"},
        {"not JSON", "\x01\x02garbage", "en", "is not JSON ("},
        {"an unknown language", R"({"Language":"xx"})", "en",
         "names a language Brimlook does not know ('xx'); using English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder here; remove_all takes either, and
        // nothing at all.
        std::filesystem::remove_all(file);
        // A folder exists under the name but cannot be read as a file, which sets this case apart
        // from the missing one.
        if (c.content == "/")
            std::filesystem::create_directory(file);
        else if (!c.content.empty())
            write_file(file, c.content);
        // Started after the file is set up, so that the capture holds what the detection says.
        capture_console();
        const GameLanguage& language = detect_game_language(file);
        const std::vector<std::string> lines = lines_of(captured_console());
        EXPECT_EQ(language.game_code, c.game_code);
        if (!c.warning) {
            // front() is evaluated when the check fails, and then there is a line to show.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // One trouble gives one warning, not one for each step that failed.
        ASSERT_EQ(lines.size(), 1u);
        const std::string start = "[WARNING] The game's settings file " + file + " ";
        EXPECT_EQ(lines[0].rfind(start + c.warning, 0), 0u) << lines[0];
        // The expected text for broken JSON stops at the bracket, so the ending is checked by
        // itself.
        EXPECT_NE(lines[0].find("using English"), std::string::npos) << lines[0];
    }

    // Where there is no game (Linux), English and nothing said.
    capture_console();
    // The addresses are compared: the result is the shared English entry itself, not an equal
    // copy.
    EXPECT_EQ(&detect_game_language(std::nullopt), &english_language());
    EXPECT_EQ(captured_console(), "");
}
