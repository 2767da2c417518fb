// The loopback server's own answers for served files: ETag and Last-Modified
// with their 304s, a swap of the files, the switches, gzip and the faults.

#include <gtest/gtest.h>
#include <httplib.h>

#include <iterator>
#include <string>
#include <thread>

#include "base/http_client.h"
#include "files.h"
#include "loopback_server.h"

namespace {

// Sends real HTTP requests to a LoopbackServer and checks what comes back. get shows the status,
// headers and raw bytes through cpp-httplib, while fetch goes through the program's own
// http::fetch, which returns the inflated body and throws on failure. Each test builds its own
// server and gives it content through set_files, serve_folder or set_answer. The tests then
// compare what a client received with that content and with the server's own record: its
// validators, request counts and last headers.
const std::string kItems = R"({"data":{"items":[{"id":"a","name":"Salt"}]}})";
const std::string kTraders = R"({"data":{"traders":[]}})";

// A GET through cpp-httplib's client, the body as sent (no decoding).
httplib::Result get(const LoopbackServer& server, const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client(server.base_url());
    client.set_decompress(false);
    // Asking for identity unless the caller chose an encoding keeps the library from offering
    // compression by itself, which would change the bodies compared as plain text.
    if (!headers.count("Accept-Encoding")) headers.emplace("Accept-Encoding", "identity");
    return client.Get(path, headers);
}

std::string fetch(const std::string& url, double timeout_seconds) {
    http::Request request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    request.accept_compressed = true;
    return http::fetch(request);
}

}  // namespace

TEST(LoopbackServer, ConditionalAnswers) {
    LoopbackServer server;
    server.set_files({{"/regular/items", kItems}});
    const auto first = get(server, "/regular/items");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, kItems);
    EXPECT_EQ(first->get_header_value("Content-Type"), "application/json");
    const std::string etag = first->get_header_value("ETag");
    const std::string date = first->get_header_value("Last-Modified");
    EXPECT_EQ(etag, server.etag("/regular/items"));
    EXPECT_EQ(date, server.last_modified("regular/items"));
    // An ASSERT, because front and back on an empty string are undefined. The 18 characters are 16
    // between two quotes.
    ASSERT_EQ(etag.size(), 18u);
    EXPECT_EQ(etag.front(), '"');
    EXPECT_EQ(etag.back(), '"');
    // The date must survive parsing and formatting unchanged, since the cases below move it by one
    // either way and expect 304 for the later date and 200 for the earlier.
    const auto since = parse_http_date(date);
    ASSERT_TRUE(since);
    EXPECT_EQ(http_date(*since), date);

    const struct {
        const char* what;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"same ETag", {{"If-None-Match", etag}}, 304},
        {"weak same ETag", {{"If-None-Match", "W/" + etag}}, 304},
        {"ETag in a list", {{"If-None-Match", "\"other\", " + etag}}, 304},
        {"any ETag", {{"If-None-Match", "*"}}, 304},
        {"other ETag", {{"If-None-Match", "\"other\""}}, 200},
        {"other ETag, same date", {{"If-None-Match", "\"other\""}, {"If-Modified-Since", date}}, 200},
        {"same date", {{"If-Modified-Since", date}}, 304},
        {"later date", {{"If-Modified-Since", http_date(*since + 1)}}, 304},
        {"earlier date", {{"If-Modified-Since", http_date(*since - 1)}}, 200},
        {"no date", {{"If-Modified-Since", "yesterday"}}, 200},
    };
    // When both headers come, If-None-Match decides: another ETag with the same date gets 200,
    // although that date alone gets 304. A date that cannot be parsed, "yesterday", counts as no
    // condition.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto res = get(server, "/regular/items", c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.status == 304 ? "" : kItems);
        EXPECT_EQ(res->get_header_value("ETag"), etag);
        // The lower-case name must find the header the client sent as If-None-Match. Rows without
        // it expect an empty string, so the value has to come from the latest request, not from an
        // earlier one.
        EXPECT_EQ(server.last_header("/regular/items", "if-none-match"),
                  c.headers.count("If-None-Match") ? c.headers.find("If-None-Match")->second : "");
    }
    // Answers with 304 count too: the first GET and the ten cases make 11 for this path. The 404
    // below brings the total over all paths to 12.
    EXPECT_EQ(server.requests("/regular/items"), 1 + static_cast<int>(std::size(cases)));

    const auto missing = get(server, "/regular/traders");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(server.requests(), 2 + static_cast<int>(std::size(cases)));
}

// A folder swapped for new content: changed files get a new ETag and a later
// date, so both of a client's validators see the change; the others keep theirs.
TEST(LoopbackServer, SwappedFolderChangesValidators) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "regular");
    write_file(dir / "regular" / "items", kItems);
    write_file(dir / "regular" / "traders", kTraders);
    LoopbackServer server;
    server.serve_folder(dir.path());
    const std::string etag = server.etag("/regular/items"), date = server.last_modified("/regular/items");
    const std::string traders_etag = server.etag("/regular/traders");
    ASSERT_FALSE(etag.empty());

    const std::string new_items = R"({"data":{"items":[{"id":"a","name":"Salt","basePrice":5}]}})";
    write_file(dir / "regular" / "items", new_items);
    server.serve_folder(dir.path());
    EXPECT_NE(server.etag("/regular/items"), etag);
    // HTTP dates hold whole seconds and both writes may fall within the same one, yet the new date
    // must still be strictly later.
    EXPECT_GT(*parse_http_date(server.last_modified("/regular/items")), *parse_http_date(date));
    EXPECT_EQ(server.etag("/regular/traders"), traders_etag);
    // Each validator is sent alone, because If-None-Match would hide a date that had not moved.
    for (const auto& [name, value] : httplib::Headers{{"If-None-Match", etag}, {"If-Modified-Since", date}}) {
        SCOPED_TRACE(name);
        const auto res = get(server, "/regular/items", {{name, value}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, new_items);
    }

    server.set_last_modified("/regular/traders", 1000000000);
    EXPECT_EQ(server.last_modified("/regular/traders"), "Sun, 09 Sep 2001 01:46:40 GMT");
}

TEST(LoopbackServer, SwitchesGzipAndFaults) {
    LoopbackServer server;
    server.set_files({{"/tasks", kItems}});
    // Read while validators are on, so the next request carries an ETag that would normally earn a
    // 304.
    const std::string etag = server.etag("/tasks");

    server.set_validators(false);
    auto res = get(server, "/tasks", {{"If-None-Match", etag}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("ETag"));
    EXPECT_FALSE(res->has_header("Last-Modified"));
    server.set_validators(true);

    // This request carries no condition, so the 304 can come only from the switch.
    server.set_always_not_modified(true);
    res = get(server, "/tasks");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 304);
    server.set_always_not_modified(false);

    // Unlike the two switches above, gzip is left on, so the faults below also run with it.
    server.set_gzip(true);
    res = get(server, "/tasks", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(res->body, gzip_stored(kItems));
    // A quality of 0 refuses the encoding, so finding the word gzip in the header is not enough to
    // compress.
    res = get(server, "/tasks", {{"Accept-Encoding", "gzip;q=0"}});
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(res->body, kItems);
    // libcurl inflates what the server made.
    EXPECT_EQ(fetch(server.url("/tasks"), 5), kItems);
    EXPECT_NE(server.last_header("/tasks", "Accept-Encoding").find("gzip"), std::string::npos);

    const struct {
        const char* what;
        FileFault fault;
        HttpAnswer answer;  // set when its status is not 200
    } faults[] = {
        {"bad gzip", {.bad_gzip = true}, {}},
        {"cut half-way", {.cut = true}, {}},
        {"slower than the time-out", {.delay_seconds = 3}, {}},
        {"503", {}, {.status = 503, .body = R"({"errors":["GraphQL server unavailable. Try again later."]})"}},
    };
    // Each fault must make the fetch throw, the slow one because its 3 second delay exceeds the 1
    // second limit. The second fetch then shows that clearing restores the normal answer and that
    // the failure left nothing behind.
    for (const auto& c : faults) {
        SCOPED_TRACE(c.what);
        server.set_fault("/tasks", c.fault);
        if (c.answer.status != 200) server.set_answer("/tasks", c.answer);
        EXPECT_THROW(fetch(server.url("/tasks"), 1), http::HttpError);
        server.clear_fault("/tasks");
        server.clear_answer("/tasks");
        EXPECT_EQ(fetch(server.url("/tasks"), 5), kItems);
    }
}

// The destructor wakes an answer that waits: this test ends.
TEST(LoopbackServer, StopsWhileAnAnswerWaits) {
    // Declared outside the block so that it outlives the server: the destructor runs while the
    // client is still waiting, and the join comes after.
    std::thread client;
    {
        LoopbackServer server;
        server.set_answer("/slow", {.body = "{}", .delay_seconds = 3600});
        // The URL is computed here and captured by value, so the thread never touches the server
        // object. An exception leaving the thread would end the whole program, hence the catch.
        client = std::thread([url = server.url("/slow")] {
            try {
                fetch(url, 3600);
            } catch (const http::HttpError&) {
            }
        });
        // Makes sure the request has arrived before the server is destroyed. It must not be an
        // ASSERT: returning early would destroy a joinable thread, which calls std::terminate.
        EXPECT_TRUE(server.wait_for_requests("/slow", 1, 30));
    }
    client.join();
}
