#pragma once
// The one HTTP server of the tests, the demo and the benchmark: a real
// cpp-httplib server on 127.0.0.1 (a free port) that answers set answers
// (the GraphQL price API, the version file, faults) and serves files with
// ETag and Last-Modified, as the data provider's static price files are
// served. Every request is logged by path.
//
// A path answers, in this order: its set answer (set_answer), else its file
// (GET and HEAD; spoiled by set_fault), else 404.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// A body without end: head, then repeat over and over until cap bytes have
// gone out, then end, so that a client without a limit would take it whole.
struct EndlessBody {
    std::string head{}, repeat{}, end{};
    std::size_t cap = 0;
};

// A fixed answer for one path, whatever the method.
struct HttpAnswer {
    int status = 200;
    std::string body{};
    bool gzip = false;  // Content-Encoding: gzip, made here (gzip_stored)
    bool server_compresses = false;  // let cpp-httplib compress (brotli or gzip, as the client asks)
    double delay_seconds = 0;  // before answering; the server's stop cuts it short
    bool cut = false;  // close the connection half-way through the body
    bool bad_gzip = false;  // Content-Encoding: gzip over bytes that do not inflate
    // Not a bare "application/json" or "text/...": cpp-httplib would compress those on its own.
    std::string content_type = "application/json; charset=utf-8";
    std::optional<EndlessBody> endless{};  // instead of body
};

// How one served file misbehaves; its bytes stay.
struct FileFault {
    double delay_seconds = 0;  // before answering; the server's stop cuts it short
    bool cut = false;  // close the connection half-way through the body
    bool bad_gzip = false;  // Content-Encoding: gzip over bytes that do not inflate
};

class LoopbackServer {
public:
    LoopbackServer();  // listening when it returns
    ~LoopbackServer();  // wakes delayed answers, stops and joins
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const;
    std::string base_url() const;  // http://127.0.0.1:PORT
    std::string url(const std::string& path) const;  // base_url() + path ("/" added when missing)

    void set_answer(const std::string& path, HttpAnswer answer);
    void clear_answer(const std::string& path);

    // Served files, path -> bytes, as Content-Type: application/json.
    // Replaces every served file with the files under dir, read now (call
    // again to swap in new content); "dir/regular/items" is served at
    // /regular/items, and a "NAME.gz" beside NAME is NAME's gzip form.
    void serve_folder(const std::filesystem::path& dir);
    void set_files(const std::map<std::string, std::string>& files);  // replaces every served file
    void set_file(const std::string& path, std::string bytes);  // adds or replaces one
    void remove_file(const std::string& path);
    // Every file has a fixed Last-Modified (the same for all at first); new
    // bytes at a path move it one hour on.
    void set_last_modified(const std::string& path, std::int64_t unix_seconds);
    std::string etag(const std::string& path) const;  // quoted, as sent; "" for no file
    std::string last_modified(const std::string& path) const;  // HTTP date, as sent; "" for no file
    // Off: no ETag or Last-Modified, and 200 whatever the request asks.
    void set_validators(bool on);
    // On: 304 to every file request (a server that misbehaves).
    void set_always_not_modified(bool on);
    // On: files go out gzip-encoded to requests whose Accept-Encoding names gzip.
    void set_gzip(bool on);
    void set_fault(const std::string& path, FileFault fault);
    void clear_fault(const std::string& path);

    // The request log, in all and by path.
    int requests() const;
    int requests(const std::string& path) const;
    // Waits until at least n requests (to path) have arrived; false on time-out.
    bool wait_for_requests(int n, double seconds) const;
    bool wait_for_requests(const std::string& path, int n, double seconds) const;
    // Of the latest request (to path); a header's first value, "" when absent.
    std::string last_body() const;
    std::string last_body(const std::string& path) const;
    std::string last_header(const std::string& name) const;
    std::string last_header(const std::string& path, const std::string& name) const;
    // What the latest endless body has sent so far.
    std::size_t bytes_sent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A gzip member made of stored deflate blocks: a valid compressed encoding
// that needs no zlib here.
std::string gzip_stored(const std::string& data);

// "Sun, 06 Nov 1994 08:49:37 GMT"; and back (none for anything else).
std::string http_date(std::int64_t unix_seconds);
std::optional<std::int64_t> parse_http_date(const std::string& text);
