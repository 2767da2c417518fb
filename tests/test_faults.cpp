// Faults from outside: the process killed while it saves, a folder it cannot
// write, price and version servers that misbehave, damaged cache files.
// Nothing may be lost and nothing may crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "app/update_checker.h"
#include "console_lines.h"
#include "price_db_fixture.h"

namespace fs = std::filesystem;

namespace {

// The first n items of the real answer, as an answer.
std::string first_items(std::size_t n) {
    rapidjson::Document doc = json::document(read_text(BRIMLOOK_TEST_DATA "/api-answer.json"));
    auto& items = doc["data"]["items"];
    while (items.Size() > n) items.PopBack();
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    return out.GetString();
}

}  // namespace

// The save runs in a child that saves two different lists back to back and
// is killed at a random moment, 50 times. The cache file must always load and
// hold one of the two lists whole. (A kill mid-save leaves the temporary file
// beside it; the loader never looks at it.)
TEST(Faults, KilledWhileSavingLeavesOldOrNewCache) {
    ScratchDir dir;
    const std::string db_file = dir.file("price_database.json");
    auto list_a = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", db_file);
    auto list_b = LocalPriceDB::unloaded("http://127.0.0.1:9/graphql", db_file);
    // Half the real list and less: a save takes long enough to be hit often.
    ASSERT_EQ(list_a->apply_api_answer(first_items(2000)), 2000u);
    ASSERT_EQ(list_b->apply_api_answer(first_items(1500)), 1500u);
    const auto keys_a = list_a->name_keys(), keys_b = list_b->name_keys();

    // The file starts as list B; the child saves A, then B, and so on.
    auto timed_save = [](LocalPriceDB& db) {
        const auto t0 = std::chrono::steady_clock::now();
        db.save_database();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    capture_console();
    const double save_ms = timed_save(*list_a) + timed_save(*list_b);
    ASSERT_EQ(captured_console(), "");

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    // The kill comes after one to four of the child's saves are done (its
    // pace, however loaded the machine), within about the next save: mostly
    // inside it, sometimes after it.
    std::uniform_int_distribution<int> saves_done(1, 4);
    std::uniform_real_distribution<double> delay_ms(0.0, 0.6 * save_ms);
    int killed_mid_save = 0, found_a = 0, found_b = 0;
    const int kills = 50;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k) + ", seed " + std::to_string(seed));
        std::fflush(stdout);
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(60);  // never outlive a broken parent
            close(done[0]);
            for (;;) {
                list_a->save_database();
                if (write(done[1], "a", 1) != 1) _exit(1);
                list_b->save_database();
                if (write(done[1], "b", 1) != 1) _exit(1);
            }
        }
        close(done[1]);
        char saved[4];
        const int wanted = saves_done(rng);
        for (int got = 0; got < wanted;) {
            const ssize_t n = read(done[0], saved, static_cast<std::size_t>(wanted - got));
            ASSERT_GT(n, 0) << "the child ended before its saves";
            got += static_cast<int>(n);
        }
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms(rng)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        close(done[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        std::vector<fs::path> leftovers;
        for (const auto& entry : fs::directory_iterator(dir.file(""))) {
            if (entry.path().filename() != "price_database.json") leftovers.push_back(entry.path());
        }
        killed_mid_save += !leftovers.empty();
        for (const auto& path : leftovers) fs::remove(path);
        std::unique_ptr<LocalPriceDB> loaded;
        try {
            loaded = LocalPriceDB::load_read_only(db_file);
        } catch (const std::exception& e) {
            FAIL() << "the cache file is damaged: " << e.what();
        }
        const auto keys = loaded->name_keys();
        if (keys == keys_a && loaded->item_count() == 2000) {
            ++found_a;
        } else if (keys == keys_b && loaded->item_count() == 1500) {
            ++found_b;
        } else {
            FAIL() << "the cache file holds neither list: " << loaded->item_count() << " items";
        }
    }
    std::printf("[faults] %d kills (saves A+B %.0f ms): %d mid-save, file held list A %d times, list B %d times\n",
                kills, save_ms, killed_mid_save, found_a, found_b);
    EXPECT_EQ(found_a + found_b, kills);
    // A proves the child's saves land; B is the file from before them.
    EXPECT_GT(found_a, 0);
    EXPECT_GT(found_b, 0);
    // Otherwise the kills missed the saves and the test proved nothing.
    EXPECT_GE(killed_mid_save, kills / 4);
}

namespace {

// A folder nothing can be created in, even for root: mode 0555, and where
// that does not bind (root), the immutable attribute (FS_IMMUTABLE_FL, the
// flag of chattr +i). Undone at destruction.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        ::chmod(path_.c_str(), 0555);
        if (!writable()) return;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    ~ReadOnlyFolder() { release(); }
    bool writable() const {
        const std::string probe = path_ + "/.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    void release() {
        if (immutable_) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
            immutable_ = false;
        }
        ::chmod(path_.c_str(), 0755);
    }

private:
    std::string path_;
    bool immutable_ = false;
};

}  // namespace

// A working folder that cannot be written: the download still counts, the
// list stays in memory and answers lookups, every later save tries again.
TEST(Faults, ReadOnlyWorkingFolder) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    const std::string db_file = dir.file("price_database.json");
    const std::string old_cache = R"({"items_by_name":{"salt":{"id":"s1","name":"Salt","shortName":"Salt"}},)"
                                  R"("items_by_id":{"s1":{"id":"s1","name":"Salt","shortName":"Salt"}},)"
                                  R"("last_update":)" +
                                  std::to_string(now_seconds() - 3600) + "}";
    write_text(db_file, old_cache);
    ReadOnlyFolder folder(dir.file(""));
    if (folder.writable()) GTEST_SKIP() << "cannot make a folder read-only here";

    capture_console();
    LocalPriceDB db(server.url("/graphql"), 600, 5.0, db_file);
    auto lines = lines_of(captured_console());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[INFO] Loading local price database...");
    EXPECT_EQ(lines[1], "[INFO] 1 items loaded (age: 60 minutes)");
    EXPECT_EQ(lines[2], "[INFO] Database outdated - starting update...");
    EXPECT_EQ(lines[3], "[INFO] Loading items from Tarkov API...");
    EXPECT_EQ(lines[4].rfind("[ERROR] Error saving database: ", 0), 0u) << lines[4];
    EXPECT_GT(lines[4].size(), std::string("[ERROR] Error saving database: ").size());
    EXPECT_EQ(lines[5], "[SUCCESS] 8 items loaded and saved!");

    EXPECT_EQ(read_text(db_file), old_cache);
    EXPECT_EQ(db.item_count(), 8u);
    EXPECT_EQ(db.get_price_info(db.search_item("Field med kit")).flea_price, 1100.0);
    EXPECT_TRUE(db.names_item("Pack of sugar"));

    // Still read-only: the next download tries to save again.
    capture_console();
    EXPECT_TRUE(db.update_database());
    lines = lines_of(captured_console());
    EXPECT_TRUE(has_line_starting(lines, "[ERROR] Error saving database: "));
    EXPECT_EQ(read_text(db_file), old_cache);

    // Writable again: the next save lands.
    folder.release();
    capture_console();
    EXPECT_TRUE(db.update_database());
    lines = lines_of(captured_console());
    EXPECT_FALSE(has_line_starting(lines, "[ERROR]"));
    EXPECT_EQ(LocalPriceDB::load_read_only(db_file)->item_count(), 8u);
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file may be left behind";
}

namespace {

// Far more than any limit; if a client read it all, it would end here.
constexpr std::size_t kEndlessCap = 2 * LocalPriceDB::MAX_ANSWER_BYTES;

std::string with_extra_item(const std::string& answer) {
    std::string out = answer;
    out.insert(out.find("[") + 1, R"({"id":"new","name":"New item","shortName":"New"},)");
    return out;
}

}  // namespace

// The refresh loop against a price server that fails in each way: the
// failure line, the list and the cache file untouched, and the list still
// due, so the loop's next pass downloads (a restart here stands in for the
// loop's 60 s pause after a failure).
TEST(Faults, PriceServerFailuresLoseNothing) {
    const EndlessBody endless{R"({"data":{"items":[)", R"({"id":"x","name":"Filler","shortName":"F"},)",
                              R"({"id":"y","name":"Last"}]}})", kEndlessCap};
    const struct {
        const char* what;
        HttpAnswer answer;
        double timeout_seconds;
        const char* message;  // part of the failure line
    } cases[] = {
        {"connection closed mid-body", {.body = kSmallAnswer, .cut = true}, 1.0, ""},
        {"endless body", {.endless = endless}, 20.0, "answer larger than"},
        // Answers when the server stops, long after the time-out.
        {"never answers", {.body = kSmallAnswer, .delay_seconds = 3600}, 1.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server;
        server.set_answer("/graphql", {.body = kSmallAnswer});
        ScratchDir dir;
        const std::string db_file = dir.file("price_database.json");
        capture_console();
        LocalPriceDB db(server.url("/graphql"), 0, c.timeout_seconds, db_file);  // always due
        ASSERT_EQ(db.item_count(), 8u);
        const std::string old_file = read_text(db_file);
        const double old_update = db.last_update();

        server.set_answer("/graphql", c.answer);
        db.start_auto_update();
        ASSERT_TRUE(wait_for_console_line("[AUTO-UPDATE] Error during update - will retry later")) << console_so_far();
        const auto lines = lines_of(console_so_far());
        EXPECT_TRUE(has_line_starting(lines, "[ERROR] Error during API update: ")) << console_so_far();
        EXPECT_NE(console_so_far().find(c.message), std::string::npos) << console_so_far();
        EXPECT_EQ(read_text(db_file), old_file);
        EXPECT_EQ(db.last_update(), old_update);
        EXPECT_EQ(db.item_count(), 8u);
        EXPECT_EQ(db.get_price_info(db.search_item("Field med kit")).name, "Field med kit");
        if (c.answer.endless) {
            EXPECT_LT(server.bytes_sent(), kEndlessCap) << "the answer was read to its end";
        }

        server.set_answer("/graphql", {.body = with_extra_item(kSmallAnswer)});
        db.stop_auto_update();
        db.start_auto_update();
        EXPECT_TRUE(wait_for_console_line("[AUTO-UPDATE] Prices successfully updated!")) << console_so_far();
        db.stop_auto_update();
        release_console();
        EXPECT_EQ(db.item_count(), 9u);
        EXPECT_EQ(LocalPriceDB::load_read_only(db_file)->item_count(), 9u);
    }
}

// A version file of megabytes: reading stops at the checker's limit and no
// update is counted, though the body starts with a newer version.
TEST(Faults, VersionServerSendingMegabytes) {
    LoopbackServer server;
    server.set_answer("/version.txt", {.body = "9.9.9" + std::string(100, ' '), .content_type = "text/plain"});
    UpdateChecker checker(nullptr, server.url("/version.txt"), 5.0);
    capture_console();
    EXPECT_TRUE(checker.check_for_updates()) << "a short body with the same start counts";
    captured_console();

    // "9.9.9" and megabytes of blanks: read whole and stripped, a newer version.
    server.set_answer("/version.txt", {.content_type = "text/plain",
                                       .endless = EndlessBody{"9.9.9", std::string(1024, ' '), "\n", kEndlessCap}});
    UpdateChecker flooded(nullptr, server.url("/version.txt"), 5.0);
    capture_console();
    EXPECT_FALSE(flooded.check_for_updates());
    EXPECT_EQ(captured_console(), "[UPDATE] Could not check for updates: answer larger than " +
                                       std::to_string(UpdateChecker::MAX_VERSION_BYTES) + " bytes\n");
    EXPECT_FALSE(flooded.latest_version().has_value());
    // What the socket buffers took before the checker hung up, far from all of it.
    EXPECT_LT(server.bytes_sent(), kEndlessCap / 4);
}

// A cache path that is a folder: the warning, and the download is kept in
// memory although it cannot be saved there.
TEST(Faults, CachePathThatIsAFolder) {
    LoopbackServer server;
    server.set_answer("/graphql", {.body = kSmallAnswer});
    ScratchDir dir;
    fs::create_directory(dir.file("price_database.json"));
    capture_console();
    LocalPriceDB db(server.url("/graphql"), 600, 5.0, dir.file("price_database.json"));
    const auto lines = lines_of(captured_console());
    EXPECT_TRUE(has_line_starting(lines, "[WARNING] Error loading database: "));
    EXPECT_TRUE(has_line_starting(lines, "[ERROR] Error saving database: "));
    EXPECT_EQ(db.item_count(), 8u);
}

// A price answer nested far deeper than any record is a failed download, not
// a crash when it is saved.
TEST(Faults, DeeplyNestedAnswerIsAFailure) {
    LoopbackServer server;
    ScratchDir dir;
    capture_console();
    auto db = downloaded_store(server, dir.file("price_database.json"));
    captured_console();
    const std::string old_file = read_text(dir.file("price_database.json"));
    server.set_answer("/graphql", {.body = R"({"data":{"items":[{"id":"d","name":"Deep","x":)" +
                                           std::string(100000, '[') + std::string(100000, ']') + "}]}}"});
    capture_console();
    EXPECT_FALSE(db->update_database());
    const auto lines = lines_of(captured_console());
    EXPECT_TRUE(has_line_starting(lines, "[ERROR] Error during API update: "));
    EXPECT_EQ(read_text(dir.file("price_database.json")), old_file);
    EXPECT_EQ(db->item_count(), 8u);
}

// Numbers the parser once got wrong: a long run of zero digits is zero.
TEST(Faults, LongZeroNumbersReadAsZero) {
    ScratchDir dir;
    const std::string db_file = dir.file("price_database.json");
    const std::string zero = "0." + std::string(100, '0');
    write_text(db_file, R"({"items_by_name":{"salt":{"id":"s1","name":"Salt","avg24hPrice":)" + zero +
                            R"(,"lastLowPrice":)" + zero + R"(}},"items_by_id":{},"last_update":1797000000.25})");
    const auto db = LocalPriceDB::load_read_only(db_file);
    const PriceInfo info = db->get_price_info(db->search_item("salt"));
    EXPECT_EQ(info.avg_24h, 0.0);
    EXPECT_EQ(info.flea_price, 0.0);
    EXPECT_EQ(db->last_update(), 1797000000.25);
}
