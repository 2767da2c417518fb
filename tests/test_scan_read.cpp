// brimlook-scan read on rendered screenshots, with and without a cache file:
// JSON lines on standard output, the reader's lines on standard error.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <opencv2/imgcodecs.hpp>

#include "base/json_text.h"
#include "base/text_normalize.h"
#include "files.h"
#include "game_screens.h"
#include "loopback_server.h"
#include "tooltip_render.h"

namespace fs = std::filesystem;

namespace {

// Runs the built brimlook-scan program through the shell and checks its exit status, its JSON
// lines and the reader's messages. The suite draws its screenshots and writes a price cache into
// one scratch folder; run() starts the tool inside it, so the tests use relative file names.
// Because the folder is shared, a file that would change the tool's behaviour for other tests is
// removed again or kept in a subfolder. The language test gets its data through the tool's fetch
// command from a loopback server instead of the prepared cache.
struct ToolRun {
    int status = -1;
    std::vector<std::string> out;  // standard output lines
    std::string err;
};

// Single quotes make the shell take spaces and other special characters literally. The text itself
// must not contain a single quote, which would end the quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The arguments go to the shell as they are, so a caller puts its own quotes around a name with a
// space or a layout with semicolons. popen() delivers standard output only, which is why standard
// error goes by way of a file.
ToolRun run(const fs::path& cwd, const std::string& arguments) {
    const fs::path err = cwd / "stderr.txt";
    // cwd has to be absolute: the redirection is resolved after the cd, so a relative path would
    // be looked up inside cwd itself.
    const std::string command = "cd " + quoted(cwd.string()) + " && " +
                                quoted(std::string(BRIMLOOK_BUILD_DIR) + "/brimlook-scan") + " read " + arguments +
                                " 2>" + quoted(err.string());
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    // If the shell cannot be started, the status stays -1 and the output empty, which no test here
    // accepts.
    if (!p) return r;
    std::string text;
    char buffer[4096];
    // Reads to the end before pclose(), so the tool can never block on a full pipe and no output
    // is lost.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    const int status = pclose(p);
    // The exit code is defined only for a normal exit; any other end counts as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    // getline() yields no extra empty entry after the last newline, so out.size() is the number of
    // lines the tool printed.
    for (std::string line; std::getline(lines, line);) r.out.push_back(line);
    // Read after pclose(), when the tool has finished writing. The redirection empties the file at
    // each run, so it holds this run's messages alone.
    std::ifstream e(err);
    std::stringstream es;
    es << e.rdbuf();
    r.err = es.str();
    return r;
}

// The cache file as the price store writes it, from the recorded API answer.
void write_cache(const fs::path& path) {
    std::ifstream in(std::string(BRIMLOOK_TEST_DATA) + "/api-answer.json");
    std::stringstream s;
    s << in.rdbuf();
    rapidjson::Document answer = json::document(s.str());
    rapidjson::Document cache(rapidjson::kObjectType);
    // Values must live in the cache document's own allocator, so keys and items are copied with it
    // and do not depend on the parsed answer.
    auto& a = cache.GetAllocator();
    rapidjson::Value by_name(rapidjson::kObjectType), by_id(rapidjson::kObjectType);
    for (const auto& item : answer["data"]["items"].GetArray()) {
        // The keys are lower case, while the item stored under them keeps its names as the answer
        // spells them.
        const std::string name = unicode_lower(item["name"].GetString());
        const std::string short_name = unicode_lower(item["shortName"].GetString());
        by_name.AddMember(rapidjson::Value(name.c_str(), a), rapidjson::Value(item, a), a);
        // AddMember() does not look for an existing key, so an item whose short name equals its
        // name would otherwise be entered twice under the same key.
        if (short_name != name)
            by_name.AddMember(rapidjson::Value(short_name.c_str(), a), rapidjson::Value(item, a), a);
        by_id.AddMember(rapidjson::Value(item["id"].GetString(), a), rapidjson::Value(item, a), a);
    }
    cache.AddMember("items_by_name", by_name, a);
    cache.AddMember("items_by_id", by_id, a);
    // The current time in seconds, so the cache counts as just refreshed.
    cache.AddMember("last_update", static_cast<double>(std::time(nullptr)), a);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    cache.Accept(writer);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // tool run opens it.
    std::ofstream(path) << out.GetString();
}

// The files are made once for the suite and shared through static pointers. Tests add their own
// lists and pictures to the same folder, so those need names that do not collide.
class ScanReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game_screens::items();  // makes the toolkit's application first
        scratch_ = new ScratchDir;
        game_pointer_ = new std::vector<QPoint>;
        dir_ = new fs::path(scratch_->path());
        // A folder without any cache file, for the test that runs the tool without a store.
        fs::create_directories(*dir_ / "empty");
        cv::imwrite((*dir_ / "slug.png").string(), tooltip_render::screen_with_tooltip("12/70 lead slug", 800, 600));
        cv::imwrite((*dir_ / "glock shot.png").string(),
                    tooltip_render::screen_with_tooltip("Glock 17 9x19 pistol", 500, 300));
        // The only picture of 1280x720, so that the list test can see the reader report a changed
        // resolution: 720 / 1080 gives the scale 0.67.
        cv::imwrite((*dir_ / "blank.png").string(), tooltip_render::to_bgr(tooltip_render::background(1280, 720)));
        // The game's own placement, at 1080p and 2160p: beside the pointer,
        // where only the frame tells the reader where the box is.
        for (const auto& [file, size] :
             {std::pair{"game 1080p.png", game_screens::k1080}, std::pair{"game 2160p.png", game_screens::k2160}}) {
            const auto shown = game_screens::make({"", size, "Salewa first aid kit", gamescreen::Placement::Anchored});
            cv::imwrite((*dir_ / file).string(), shown.image);
            // Kept in drawing order: index 0 is the 1080p screen and index 1 the 2160p one, as
            // SaysWhichStepFoundTheName uses them.
            game_pointer_->push_back(shown.pointer);
        }
        // The name differs from price_database.json, which the tool picks up by itself, so a run
        // uses this cache only when --db names it.
        write_cache(*dir_ / "prices.json");
    }
    static void TearDownTestSuite() {
        delete game_pointer_;
        delete dir_;
        delete scratch_;
    }
    static ScratchDir* scratch_;
    static fs::path* dir_;
    static std::vector<QPoint>* game_pointer_;  // the rests of the two game screens
};
ScratchDir* ScanReadTest::scratch_ = nullptr;
fs::path* ScanReadTest::dir_ = nullptr;
std::vector<QPoint>* ScanReadTest::game_pointer_ = nullptr;

TEST_F(ScanReadTest, ReadsAListWithTheStoreAndLooksTheNamesUp) {
    // The comment and the empty line are skipped, and of the four images one does not exist, so
    // three results are expected. Names with spaces stand unquoted here, since no shell splits
    // this file and the last two fields are the coordinates.
    std::ofstream(*dir_ / "list.txt") << "slug.png 800 600\n# a comment\n\nglock shot.png 500 300\n"
                                         "missing.png 1 2\nblank.png 640 360\n";
    const ToolRun r = run(*dir_, "--db prices.json --list list.txt");
    EXPECT_EQ(r.status, 2) << r.err;  // the missing image, after the others were read
    // An ASSERT, because the three lines are indexed right below.
    ASSERT_EQ(r.out.size(), 3u) << r.err;

    const rapidjson::Document slug = json::document(r.out[0]), glock = json::document(r.out[1]),
                              blank = json::document(r.out[2]);
    ASSERT_FALSE(slug.HasParseError() || glock.HasParseError() || blank.HasParseError()) << r.out[0];

    // Accepted only because the store names it.
    EXPECT_STREQ(slug["image"].GetString(), "slug.png");
    EXPECT_EQ(slug["x"].GetInt(), 800);
    EXPECT_EQ(slug["y"].GetInt(), 600);
    ASSERT_TRUE(slug["name"].IsString());
    // "name" is the text as read and cleaned, without the slash, whereas "item" and "price" carry
    // the store's spelling "12/70 lead slug".
    EXPECT_STREQ(slug["name"].GetString(), "1270 lead slug");
    ASSERT_TRUE(slug["item"].IsObject());
    EXPECT_STREQ(slug["item"]["name"].GetString(), "12/70 lead slug");
    EXPECT_TRUE(slug["item"].HasMember("id") && slug["item"].HasMember("shortName"));
    ASSERT_TRUE(slug["price"].IsObject());
    EXPECT_STREQ(slug["price"]["name"].GetString(), "12/70 lead slug");
    EXPECT_TRUE(slug["ms"].IsNumber());

    EXPECT_STREQ(glock["image"].GetString(), "glock shot.png");
    ASSERT_TRUE(glock["item"].IsObject());
    EXPECT_STREQ(glock["item"]["name"].GetString(), "Glock 17 9x19 pistol");

    // A screen without a tooltip still gets its line, with null in place of the name, the item and
    // the price.
    EXPECT_TRUE(blank["name"].IsNull());
    EXPECT_TRUE(blank["item"].IsNull());
    EXPECT_TRUE(blank["price"].IsNull());

    // Which step found the name; none for a screen without one.
    ASSERT_TRUE(slug["step"].IsString());
    EXPECT_STREQ(slug["step"].GetString(), "dark box, attempt 1");
    EXPECT_TRUE(blank["step"].IsNull());

    EXPECT_NE(r.err.find("[DEBUG] Valid item recognized: '1270 lead slug' (attempt 1)"), std::string::npos);
    EXPECT_NE(r.err.find("[INFO] Screen Resolution: 1280x720\n[INFO] Game Scale: 0.67x"), std::string::npos);
    EXPECT_NE(r.err.find("cannot read image missing.png"), std::string::npos);
    // One engine for the whole list.
    const auto first = r.err.find("[INFO] Tesseract OCR is being used");
    ASSERT_NE(first, std::string::npos);
    // Searching again from just behind the first hit must find nothing, which shows that the
    // engine was announced only once for all the images.
    EXPECT_EQ(r.err.find("[INFO] Tesseract OCR is being used", first + 1), std::string::npos);
}

// On the game's screens the line names the step that found the box, and
// the reader's own lines on standard error say the same.
TEST_F(ScanReadTest, SaysWhichStepFoundTheName) {
    const auto& at = *game_pointer_;
    // Each line takes the pointer position that was stored when the screen was drawn; with another
    // position the box would lie elsewhere relative to the pointer.
    std::ofstream(*dir_ / "game.txt") << "game 1080p.png " << at[0].x() << " " << at[0].y() << "\ngame 2160p.png "
                                      << at[1].x() << " " << at[1].y() << "\n";
    const ToolRun r = run(*dir_, "--db prices.json --list game.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 2u) << r.err;
    // At 1080p the box beside the pointer is too far from where the
    // capture's middle is for the dark-box finder; at 2160p its limits,
    // doubled, take it.
    const char* const steps[] = {"framed box", "dark box, attempt 1"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(r.out[i]);
        rapidjson::Document d = json::document(r.out[i]);
        ASSERT_FALSE(d.HasParseError());
        ASSERT_TRUE(d["item"].IsObject());
        EXPECT_STREQ(d["item"]["name"].GetString(), "Salewa first aid kit");
        ASSERT_TRUE(d["step"].IsString());
        EXPECT_STREQ(d["step"].GetString(), steps[i]);
    }
    // Only the 1080p screen is expected to end at the framed step, so these two lines belong to
    // its read.
    EXPECT_NE(r.err.find("[DEBUG] Framed tooltip box found: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("' (framed box)\n"), std::string::npos) << r.err;
}

TEST_F(ScanReadTest, WithoutACacheFileOnlyTheNameCheckDecides) {
    // The picture is copied to the empty folder and the tool started there, so neither --db nor
    // the working directory offers a cache.
    fs::copy_file(*dir_ / "slug.png", *dir_ / "empty" / "slug.png", fs::copy_options::overwrite_existing);
    const ToolRun r = run(*dir_ / "empty", "slug.png 800 600");
    // Finding no name is a result and not an error: the status is 0 and the line is printed with
    // null values.
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u);
    rapidjson::Document d = json::document(r.out[0]);
    ASSERT_FALSE(d.HasParseError());
    EXPECT_TRUE(d["name"].IsNull());
    EXPECT_TRUE(d["item"].IsNull());
    EXPECT_NE(r.err.find("[DEBUG] Invalid text detected: '1270 lead slug' (attempt 1) - retrying..."),
              std::string::npos);
}

TEST_F(ScanReadTest, UsesTheCacheFileOfTheWorkingDirectoryWhenPresent) {
    // Under this name the tool finds the cache without --db, as long as it lies in the directory
    // the tool is started in.
    fs::copy_file(*dir_ / "prices.json", *dir_ / "price_database.json", fs::copy_options::overwrite_existing);
    const ToolRun r = run(*dir_, "'glock shot.png' 500 300");
    // Removed right after the run and before the checks, so that other tests in this folder do not
    // get a store they did not ask for.
    fs::remove(*dir_ / "price_database.json");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u);
    // The opening brace tells an item that was looked up from a null one.
    EXPECT_NE(r.out[0].find("\"item\":{"), std::string::npos) << r.out[0];
}

// A tooltip in the player's language, read with that language's data and
// names: "item" names the item in it, beside its id.
TEST_F(ScanReadTest, ReadsTheGamesTooltipInThePlayersLanguage) {
    LoopbackServer server;
    server.serve_folder(fs::path(BRIMLOOK_PRICE_FILES) / "base");
    // A folder of its own keeps the fetched language files apart from the English cache and the
    // other tests' pictures.
    const fs::path dir = *dir_ / "languages";
    fs::create_directories(dir);
    const struct {
        const char* code;  // the files' code
        const char* item;  // English, as the bundled list names it
        const char* id;
        const char* name;  // the locale's
    } cases[] = {
        {"ru", "Salewa first aid kit", "544fb45d4bdc2dee738b4568", "Аптечка Salewa First Aid Kit"},
        {"zh", "Salewa first aid kit", "544fb45d4bdc2dee738b4568", "Salewa急救包"},
        {"ru", "RGD-5 hand grenade", "5448be9a4bdc2dfd2f8b456a", "Ручная граната РГД-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.item);
        // Fetches the language's files into the folder where the read below starts. Its output is
        // discarded, so the exit status is all that reports a failure.
        const std::string fetch = "cd " + quoted(dir.string()) + " && " +
                                  quoted(std::string(BRIMLOOK_BUILD_DIR) + "/brimlook-scan") + " fetch --files " +
                                  server.base_url() + " --lang " + c.code + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(fetch.c_str()), 0);
        // The item is given by its English name, and the last field names the language the tooltip
        // is drawn in.
        const auto shown = game_screens::make({"", game_screens::k1080, c.item, gamescreen::Placement::Anchored,
                                               game_screens::Where::Placed, gamescreen::kWrapWidth, false, {}, c.code});
        cv::imwrite((dir / "shot.png").string(), shown.image);
        const ToolRun r = run(dir, std::string("--lang ") + c.code + " shot.png " + std::to_string(shown.pointer.x()) +
                                       " " + std::to_string(shown.pointer.y()));
        // Stops at a failed run, because the output line is indexed and parsed next.
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out.size(), 1u) << r.err;
        rapidjson::Document d = json::document(r.out[0]);
        ASSERT_FALSE(d.HasParseError()) << r.out[0];
        ASSERT_TRUE(d["item"].IsObject()) << r.out[0] << "\n" << r.err;
        // The id is the same in every language: the first two cases expect one id with two
        // different names, so a match on both shows the right item in the right language.
        EXPECT_STREQ(d["item"]["id"].GetString(), c.id);
        EXPECT_STREQ(d["item"]["name"].GetString(), c.name);
        EXPECT_STREQ(d["price"]["name"].GetString(), c.name);
    }
}

// --monitors: the image is the whole desktop and X Y are desktop pixels,
// here on a monitor left of the primary, at negative x.
TEST_F(ScanReadTest, ReadsTheGameOnAMonitorLeftOfThePrimary) {
    // Each rectangle is x, y, width, height. The second monitor covers x -2560 to -1 and y -360 to
    // 1079, so the desktop starts at (-2560, -360) and not at the primary's corner.
    const std::vector<DesktopRect> layout{{0, 0, 1920, 1080}, {-2560, -360, 2560, 1440}};
    const auto shown =
        game_screens::on_desktop({"", {}, "Salewa first aid kit", gamescreen::Placement::Anchored}, layout, 1);
    cv::imwrite((*dir_ / "desktop.png").string(), shown.image);
    // The layout is quoted because the shell would take the semicolon as the end of the command.
    const ToolRun r = run(*dir_, "--db prices.json --monitors '0,0,1920,1080;-2560,-360,2560,1440' desktop.png " +
                                     std::to_string(shown.pointer.x()) + " " + std::to_string(shown.pointer.y()));
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u) << r.err;
    rapidjson::Document d;
    d.Parse(r.out[0].c_str());
    ASSERT_FALSE(d.HasParseError()) << r.out[0];
    // The tool reports the desktop position it was given, negative here, and not the pixel's place
    // inside the image.
    EXPECT_EQ(d["x"].GetInt(), shown.pointer.x());
    ASSERT_TRUE(d["item"].IsObject()) << r.err;
    EXPECT_STREQ(d["item"]["name"].GetString(), "Salewa first aid kit");
    // Index 1 in the layout is reported as monitor 2, and its height gives the scale: 1440 / 1080
    // = 1.33.
    EXPECT_NE(r.err.find("[INFO] Reading on monitor 2 of 2, 2560x1440 at (-2560, -360), game scale 1.33x"),
              std::string::npos)
        << r.err;

    // An image smaller than the layout's desktop is unreadable, as a missing one is.
    const ToolRun small = run(*dir_, "--monitors '0,0,1920,1080;1920,0,1920,1080' slug.png 800 600");
    EXPECT_EQ(small.status, 2);
    EXPECT_TRUE(small.out.empty());
    // Two monitors side by side span 1920 + 1920 = 3840 px in width, more than slug.png offers.
    EXPECT_NE(small.err.find("smaller than the monitors' desktop of 3840x1080"), std::string::npos) << small.err;
}

TEST_F(ScanReadTest, RejectsBadUsage) {
    // Covers a missing or non-numeric coordinate, options without their value, files that do not
    // exist, an unknown option and an unknown language. The layouts fail on three or five numbers,
    // an empty entry after the last semicolon, a zero width, a letter and a fraction.
    for (const char* args : {"slug.png 800", "slug.png x 600", "--list", "--db missing.json slug.png 1 2",
                             "--list nolist.txt", "--frobnicate slug.png 1 2", "--lang xx slug.png 1 2",
                             "--lang", "--monitors", "--monitors 0,0,1920 slug.png 1 2",
                             "--monitors '0,0,1920,1080;' slug.png 1 2", "--monitors '0,0,0,1080' slug.png 1 2",
                             "--monitors '0,0,1920,1080;a,0,10,10' slug.png 1 2",
                             "--monitors '0,0,1920,1080,5' slug.png 1 2", "--monitors '0,0,19.5,1080' slug.png 1 2"}) {
        const ToolRun r = run(*dir_, args);
        // Status 2 is also what an unreadable image gives, so the checks for empty output and for
        // the tool's own message belong with it.
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_NE(r.err.find("brimlook-scan:"), std::string::npos) << args << ": " << r.err;
    }
}

}  // namespace
