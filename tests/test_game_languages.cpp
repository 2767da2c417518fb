// The game's languages are listed once, in src/base/game_languages.txt, and
// everything that lists them is made from it: the program's table, the
// set-ups' Tesseract packages, the Windows build's data, the test price files,
// the tools' help and the test screens' fonts. Each agrees with the program's
// table here, and no other file keeps a list of its own.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

#include "base/game_language.h"
#include "game_screen.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = BRIMLOOK_SOURCE_DIR;

// Standard output and error of a shell command.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Each Tesseract data name of the program's table once, in its order.
std::vector<std::string> table_data() {
    std::vector<std::string> names;
    for (const GameLanguage& language : game_languages()) {
        std::string data(language.tesseract);
        std::replace(data.begin(), data.end(), '+', ' ');
        for (const std::string& name : words_of(data))
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

TEST(GameLanguages, TheSetUpsInstallAndTheWindowsBuildShipsEveryLanguagesData) {
    const std::vector<std::string> data = table_data();
    ASSERT_EQ(data.front(), "eng");
    std::vector<std::string> packages;
    for (const std::string& name : data) packages.push_back(tesseract_package(name));
    const std::string script = (kSource / "scripts/game-languages").string();
    EXPECT_EQ(words_of(output_of(script + " tesseract")), data) << "the installer's test checks these";
    EXPECT_EQ(words_of(output_of(script + " packages")), packages) << "both set-ups install these";
    EXPECT_EQ(words_of(BRIMLOOK_TESSERACT_DATA), data) << "CMake copies these beside the Windows programs";
}

TEST(GameLanguages, TheTestPriceFilesHoldEveryLanguagesNames) {
    for (const GameLanguage& language : game_languages()) {
        // A language the files lack borrows its nearest's.
        if (find_game_language_by_files_code(language.files_code) != &language) continue;
        for (const char* mode : {"regular", "pve"}) {
            const fs::path file =
                fs::path(BRIMLOOK_PRICE_FILES) / "base" / mode / ("items_" + std::string(language.files_code));
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
    }
}

TEST(GameLanguages, TheToolsHelpNamesEveryCode) {
    std::vector<std::string> game, files;
    for (const GameLanguage& language : game_languages()) {
        game.emplace_back(language.game_code);
        if (find_game_language_by_files_code(language.files_code) == &language) files.emplace_back(language.files_code);
    }
    const struct {
        const char* program;
        const std::vector<std::string>& codes;
    } cases[] = {
        {"brimlook-scan", files},
        {"brimlook-practice", game},
        {"brimlook-gamescreen", game},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string help = output_of(std::string(BRIMLOOK_BUILD_DIR "/") + c.program + " --help");
        std::string line;
        for (std::istringstream in(help); std::getline(in, line);)
            if (words_of(line) == c.codes) break;
        EXPECT_EQ(words_of(line), c.codes) << help;
    }
}

// A language in a script of its own needs a font that draws it.
TEST(GameLanguages, EveryLanguagesScreensDrawItsNamesInAFontThatHasThem) {
    gamescreen::ensure_gui_app();
    for (const GameLanguage& language : game_languages()) {
        SCOPED_TRACE(std::string(language.game_code));
        const QString family = gamescreen::font_family(language);
        ASSERT_TRUE(gamescreen::font_installed(family)) << family.toStdString();
        const QFontMetricsF metrics(gamescreen::game_font(15, family));
        const auto items =
            gamescreen::items_in(language, BRIMLOOK_TEST_DATA "/items.json", BRIMLOOK_TEST_DATA "/locales");
        std::set<uint> missing;
        for (const gamescreen::Item& item : items)
            for (const uint code_point : (item.name + item.short_name).toUcs4())
                if (QChar::isPrint(code_point) && !metrics.inFontUcs4(code_point)) missing.insert(code_point);
        EXPECT_TRUE(missing.empty()) << family.toStdString() << " lacks " << missing.size() << " characters, U+"
                                     << std::hex << *missing.begin();
    }
}

// Outside the table, a file naming three of the languages' Tesseract data, or
// half of their codes on one line, keeps a list that nothing keeps in step.
TEST(GameLanguages, NoOtherFileListsThem) {
    std::set<std::string> data, codes;
    for (const std::string& name : table_data())
        if (name != "eng") data.insert(name);  // English, the fallback, is named where it is read
    for (const GameLanguage& language : game_languages()) {
        codes.emplace(language.game_code);
        codes.emplace(language.files_code);
    }
    const std::regex word("[A-Za-z0-9_-]+");
    const std::string kPackage = "tesseract-ocr-";
    std::vector<fs::path> files;
    for (const char* top : {"src", "tools", "scripts", "cmake", "bench", "fuzz", "tests/windows", "tests/tools"})
        for (const auto& entry : fs::recursive_directory_iterator(kSource / top))
            if (entry.is_regular_file()) files.push_back(entry.path());
    for (const char* file : {"CMakeLists.txt", "README.md", "ARCHITECTURE.md"}) files.push_back(kSource / file);
    ASSERT_GT(files.size(), 100u);
    for (const fs::path& file : files) {
        if (file == kSource / "src/base/game_languages.txt") continue;
        std::ifstream in(file);
        std::set<std::string> named;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::set<std::string> on_line;
            for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it) {
                const std::string w = it->str();
                if (codes.count(w)) on_line.insert(w);
                std::string name = w;
                if (name.rfind(kPackage, 0) == 0) {  // tesseract-ocr-chi-sim: chi_sim
                    name.erase(0, kPackage.size());
                    std::replace(name.begin(), name.end(), '-', '_');
                }
                if (data.count(name)) named.insert(name);
            }
            EXPECT_LT(on_line.size() * 2, codes.size()) << file.string() << ":" << number << ": " << line;
        }
        EXPECT_LT(named.size(), 3u) << file.string() << " names Tesseract's data of several languages";
    }
}

}  // namespace
