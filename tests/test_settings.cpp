// The player's settings file in a scratch configuration folder: kept across
// a restart, and a damaged file, an unreadable one or a value not understood
// costs one warning line and the defaults, never the start.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>

#include "app/settings.h"
#include "console_lines.h"
#include "files.h"

namespace fs = std::filesystem;

// Read as {mode, files, api, levels, threshold, rows} in failure messages.
void PrintTo(const PlayerSettings& s, std::ostream* out) {
    *out << "{" << game_mode_name(s.game_mode) << ", files " << s.files_url.value_or("-") << ", api "
         << s.api_url.value_or("-") << ", intel " << s.intel_center_level << ", management "
         << s.hideout_management_level << ", per slot " << s.per_slot_threshold << ", rows " << s.show_per_slot
         << s.show_best_sale << s.show_flea_after_fee << s.show_trend << s.show_needed << ", language '" << s.language
         << "'}";
}

namespace {

ScratchDir* config_home = nullptr;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(folder()); }
    static fs::path folder() { return config_home->path() / "Brimlook"; }
    static fs::path file() { return folder() / "brimlook.ini"; }
    static void write(const std::string& text) {
        fs::create_directories(folder());
        write_file(file(), text);
    }
    // Loads, with the console lines it printed.
    static PlayerSettings load(std::vector<std::string>& lines) {
        capture_console();
        PlayerSettings settings = load_player_settings();
        lines = lines_of(captured_console());
        return settings;
    }
    static std::string warning_start() { return "[WARNING] Settings file " + player_settings_file() + ": "; }
};

TEST_F(SettingsFile, KeptAcrossARestartInTheUsersConfigFolder) {
    EXPECT_EQ(fs::path(player_settings_file()), file());
    std::vector<std::string> lines;
    EXPECT_EQ(load(lines), PlayerSettings{});
    EXPECT_TRUE(lines.empty()) << "no file yet is no fault: " << lines.front();

    const PlayerSettings cases[] = {
        {.game_mode = GameMode::pve,
         .files_url = "http://127.0.0.1:8080/files",
         .api_url = "https://127.0.0.1:8443/graphql"},
        {.game_mode = GameMode::regular, .api_url = "http://127.0.0.1:9/graphql"},
        // The ends of every range, and each row off but one.
        {.game_mode = GameMode::pve,
         .intel_center_level = 3,
         .hideout_management_level = 51,
         .per_slot_threshold = 0,
         .show_per_slot = false,
         .show_best_sale = false,
         .show_flea_after_fee = true,
         .show_trend = false,
         .show_needed = false},
        {.game_mode = GameMode::regular,
         .intel_center_level = 1,
         .hideout_management_level = 0,
         .per_slot_threshold = 1000000000,
         .show_per_slot = true,
         .show_best_sale = false,
         .show_flea_after_fee = false,
         .show_trend = true,
         .show_needed = true},
        {},  // the overrides of before are gone
    };
    for (const PlayerSettings& saved : cases) {
        SCOPED_TRACE(testing::PrintToString(saved));
        capture_console();
        EXPECT_TRUE(save_player_settings(saved));
        EXPECT_EQ(captured_console(), "");
        EXPECT_EQ(load(lines), saved);
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
    EXPECT_NE(read_file(file()).find("game_mode=regular"), std::string::npos) << read_file(file());
}

TEST_F(SettingsFile, TheSeasonalModeIsKeptByTheProvidersName) {
    PlayerSettings seasonal;
    seasonal.game_mode = GameMode::pvp_season;
    std::vector<std::string> lines;
    EXPECT_TRUE(save_player_settings(seasonal));
    EXPECT_NE(read_file(file()).find("game_mode=pvp-season"), std::string::npos) << read_file(file());
    EXPECT_EQ(load(lines), seasonal);
    EXPECT_TRUE(lines.empty());
}

TEST_F(SettingsFile, KeysOfALaterVersionSurviveASave) {
    write("[General]\ngame_mode=pve\ntheme=dark\n\n[hideout]\nworkbench=3\n");
    EXPECT_TRUE(save_player_settings({.game_mode = GameMode::regular}));
    const QSettings kept(QString::fromStdString(file().string()), QSettings::IniFormat);
    EXPECT_EQ(kept.value("game_mode").toString(), "regular");
    EXPECT_EQ(kept.value("theme").toString(), "dark");
    EXPECT_EQ(kept.value("hideout/workbench").toString(), "3");
}

// Each of these names PvE, which the defaults must win over.
TEST_F(SettingsFile, DamagedOrUnreadableFileGivesOneWarningAndTheDefaults) {
    const struct {
        const char* what;
        std::string text;  // empty: a folder where the file should be
        const char* problem;
    } cases[] = {
        {"an open section", "[General\ngame_mode=pve\n", "damaged"},
        {"zero bytes from a crash", std::string("game_mode=pve\n\0\0\0\0", 18), "damaged (not text)"},
        {"not UTF-8", "game_mode=pve\n\xff\xfe\x80 junk=\xc3\n", "damaged (not UTF-8 text)"},
        {"a line without '='", "[General]\ngame_mode pve\napi_url=http://127.0.0.1:9\n", "damaged (line 2"},
        {"a folder in its place", "", "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        if (c.text.empty())
            fs::create_directories(file());
        else
            write(c.text);
        std::vector<std::string> lines;
        EXPECT_EQ(load(lines), PlayerSettings{});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(warning_start(), 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("using the defaults"), std::string::npos) << lines[0];
    }
}

// A value not understood falls back alone; the good ones beside it stay.
TEST_F(SettingsFile, ValueNotUnderstoodWarnsAndFallsBackAlone) {
    const std::string api = "http://127.0.0.1:9/graphql";
    const struct {
        std::string text;
        PlayerSettings expected;
        std::vector<std::string> warned;  // the keys and values named, one line each
    } cases[] = {
        {"game_mode=banana\napi_url=" + api + "\n",
         {.game_mode = GameMode::regular, .api_url = api},
         {"game_mode 'banana'"}},
        {"game_mode=\n", {}, {"game_mode ''"}},
        {"game_mode=pve\nfiles_url=ftp://127.0.0.1/\n", {.game_mode = GameMode::pve}, {"files_url 'ftp://127.0.0.1/'"}},
        {"game_mode=pve,regular\napi_url=127.0.0.1:9\n", {}, {"game_mode 'pve,regular'", "api_url '127.0.0.1:9'"}},
        {"game_mode=@Variant(\\0\\0\\0\\x7f)\n", {}, {"game_mode '(not text)'"}},
        // Understood: any case, spaces, quotes, "pvp", an empty address (the usual one).
        {"[General]\ngame_mode = \"PvE\"\nfiles_url=\napi_url=HTTPS://127.0.0.1/graphql\n",
         {.game_mode = GameMode::pve, .api_url = "HTTPS://127.0.0.1/graphql"},
         {}},
        {"; a comment\n# another\ngame_mode=pvp\n", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        std::vector<std::string> lines;
        EXPECT_EQ(load(lines), c.expected);
        ASSERT_EQ(lines.size(), c.warned.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(warning_start() + c.warned[i] + " is not understood", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find("using the default"), std::string::npos) << lines[i];
        }
    }
}

// The item names' language: the game's code, the files' code taken for it,
// empty for the game's own; any other word warns and keeps the game's own.
TEST_F(SettingsFile, LanguageIsTheGamesCodeOrEmpty) {
    const struct {
        const char* text;
        const char* language;
        bool warned;
    } cases[] = {
        {"language=ru\n", "ru", false}, {"language=ge\n", "ge", false},       {"language=de\n", "ge", false},
        {"language=CH\n", "ch", false}, {"language=es-mx\n", "es-mx", false}, {"language=\n", "", false},
        {"game_mode=pve\n", "", false}, {"language=klingon\n", "", true},     {"language=ua\n", "", true},
    };
    std::string padding;  // Qt's cache takes a file of the same size and time for the same file
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        padding += "x";
        write("; " + padding + "\n" + c.text);
        std::vector<std::string> lines;
        EXPECT_EQ(load(lines).language, c.language);
        ASSERT_EQ(lines.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(lines[0].rfind(warning_start() + "language '", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("is not understood"), std::string::npos) << lines[0];
        }
    }
    PlayerSettings chosen;
    chosen.language = "jp";
    ASSERT_TRUE(save_player_settings(chosen));
    EXPECT_NE(read_file(file()).find("language=jp"), std::string::npos) << read_file(file());
    std::vector<std::string> lines;
    EXPECT_EQ(load(lines), chosen);
    chosen.language.clear();
    ASSERT_TRUE(save_player_settings(chosen));
    EXPECT_EQ(read_file(file()).find("language"), std::string::npos) << "no choice: the game's own";
}

// A number out of its range keeps the nearest end and says which; one that
// is no whole number, or a row switch that is neither true nor false, keeps
// the default; each with a line naming its key.
TEST_F(SettingsFile, NumbersOutOfRangeAreClampedAndOtherBadValuesDefaulted) {
    const auto with = [](auto change) {
        PlayerSettings s;
        change(s);
        return s;
    };
    const std::string clamped = " is out of range (expected a whole number ";
    const std::string defaulted = " is not understood (expected ";
    const struct {
        std::string text;
        PlayerSettings expected;
        std::vector<std::string> warned;  // each line after the file's name
    } cases[] = {
        {"intel_center_level=7\n",
         with([](PlayerSettings& s) { s.intel_center_level = 3; }),
         {"intel_center_level '7'" + clamped + "from 0 to 3); using 3"}},
        {"intel_center_level=-1\nhideout_management_level=52\n",
         with([](PlayerSettings& s) { s.hideout_management_level = 51; }),
         {"intel_center_level '-1'" + clamped + "from 0 to 3); using 0",
          "hideout_management_level '52'" + clamped + "from 0 to 51); using 51"}},
        {"per_slot_threshold=-5\n",
         with([](PlayerSettings& s) { s.per_slot_threshold = 0; }),
         {"per_slot_threshold '-5'" + clamped + "of roubles from 0 to 1000000000); using 0"}},
        // Beyond 64 bits is still a number, on its side of the range.
        {"per_slot_threshold=99999999999999999999\nhideout_management_level=-99999999999999999999\n",
         with([](PlayerSettings& s) { s.per_slot_threshold = 1000000000; }),
         {"hideout_management_level '-99999999999999999999'" + clamped + "from 0 to 51); using 0",
          "per_slot_threshold '99999999999999999999'" + clamped +
              "of roubles from 0 to 1000000000); using 1000000000"}},
        {"game_mode=pve\nper_slot_threshold=abc\nintel_center_level=2.5\nhideout_management_level=\n",
         with([](PlayerSettings& s) { s.game_mode = GameMode::pve; }),
         {"intel_center_level '2.5'" + defaulted + "a whole number from 0 to 3); using the default",
          "hideout_management_level ''" + defaulted + "a whole number from 0 to 51); using the default",
          "per_slot_threshold 'abc'" + defaulted +
              "a whole number of roubles from 0 to 1000000000); using the default"}},
        {"show_trend=maybe\nshow_needed=off\nshow_per_slot=false\n",
         with([](PlayerSettings& s) { s.show_per_slot = false; }),
         {"show_trend 'maybe'" + defaulted + "true or false); using the default",
          "show_needed 'off'" + defaulted + "true or false); using the default"}},
        // Understood: the ends of the ranges, a switch in any case or as 1 and 0.
        {"intel_center_level=3\nhideout_management_level=0\nper_slot_threshold=1000000000\nshow_best_sale=FALSE\n"
         "show_flea_after_fee=0\nshow_trend=True\nshow_needed=1\n",
         with([](PlayerSettings& s) {
             s.intel_center_level = 3;
             s.per_slot_threshold = 1000000000;
             s.show_best_sale = s.show_flea_after_fee = false;
         }),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write("[General]\n" + c.text);
        std::vector<std::string> lines;
        EXPECT_EQ(load(lines), c.expected);
        std::vector<std::string> expected;
        for (const std::string& w : c.warned) expected.push_back(warning_start() + w);
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(SettingsFile, SaveThatCannotWriteWarnsAndReturnsFalse) {
    fs::create_directories(config_home->path());
    write_file(folder(), "a file where the folder should be");
    capture_console();
    EXPECT_FALSE(save_player_settings({.game_mode = GameMode::pve}));
    const std::vector<std::string> lines = lines_of(captured_console());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], warning_start() + "cannot be written; the change lasts until the program ends");
    fs::remove(folder());
}

}  // namespace

int main(int argc, char** argv) {
    // Before the first settings are opened: Qt keeps the folder it first found.
    ScratchDir home;
    config_home = &home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.path().string()));
#ifdef _WIN32
    // Windows has no XDG_CONFIG_HOME: the user's folder is redirected instead.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(home.path().string()));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
