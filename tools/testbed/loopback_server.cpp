/*
 * Runs a cpp-httplib server on its own thread and sends the requests it routes through
 * Impl::handle. Under the one mutex, handle logs the request, picks a set answer or a file and
 * copies what it needs. It builds the response after letting the mutex go, so a slow client holds
 * up no setter. The setters and log readers take the same mutex, and a change made while a request
 * is being answered does not alter what was picked for it. Files enter through put_file, which
 * ties ETag and Last-Modified to the bytes. The gzip and date helpers at the end share no state
 * with the server.
 */
#include "loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Before any file's bytes change: Sat, 06 Dec 2025 05:46:40 GMT.
constexpr std::int64_t kFirstModified = 1765000000;
constexpr const char* kFileType = "application/json";

// Gives "a" and "/a" the same key, "/a", and turns an empty path into "/". Keys must start with a
// slash because handle looks them up by the request's path.
std::string key_of(const std::string& path) { return !path.empty() && path[0] == '/' ? path : "/" + path; }

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto from = s.find_first_not_of(" \t");
    if (from == std::string::npos) return {};
    // For " gzip " from is 1 and the last non-blank is at 4, so the length is 4 - 1 + 1 = 4.
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// "gzip, br" gives "gzip" and "br", and an empty string gives no parts at all. An empty part
// between two commas is kept as "".
std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> parts;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(trim(part));
    return parts;
}

// The tag depends on the bytes alone, so putting old bytes back brings their old tag back. The
// multiplication is meant to wrap at 64 bits. Sixteen hex digits, two quotes and the final NUL
// take 19 of the 24 chars.
std::string make_etag(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
    return text;
}

// gzip_stored with its first block's type made the reserved one: inflating stops there.
std::string bad_gzip(const std::string& data) {
    std::string out = gzip_stored(data);
    // Byte 10 is the first after the fixed header. 0x07 sets the final-block bit and both type
    // bits, and type 3 is the reserved one.
    out[10] = '\x07';
    return out;
}

// The first part named gzip decides. "br, gzip;q=0.5" is a yes and "gzip;q=0" a no; "*" does not
// count as naming gzip.
bool accepts_gzip(const httplib::Request& req) {
    for (const auto& part : split_commas(req.get_header_value("Accept-Encoding"))) {
        const auto semi = part.find(';');
        if (lower(trim(part.substr(0, semi))) != "gzip") continue;
        if (semi == std::string::npos) return true;
        // lower() keeps the length, so a position found in the lowered copy also fits part.
        const auto q = lower(part).find("q=", semi);
        return q == std::string::npos || std::strtod(part.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

// Needs tags without commas, since the list is cut at them; make_etag writes only hex digits
// between the quotes. Tags served here have no W/ prefix, so taking it off the request's side is
// enough for a weak match.
bool etag_listed(const std::string& if_none_match, const std::string& etag) {
    for (auto tag : split_commas(if_none_match)) {
        if (tag == "*") return true;
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);  // weak comparison
        if (tag == etag) return true;
    }
    return false;
}

// The whole body with its length announced, so cpp-httplib leaves it as it is
// (it compresses set_content bodies of some types on its own).
void send_sized(httplib::Response& res, std::shared_ptr<const std::string> body, const std::string& type, bool cut) {
    // With no bytes there is no half to send, so cut has no effect on an empty body.
    if (body->empty()) {
        res.set_content(std::string(), type);
        return;
    }
    res.set_content_provider(body->size(), type,
                             [body, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (cut) {
                                     // A cut body of 10 bytes announces 10 and sends 5; the next
                                     // call comes with offset 5 and returns false, so the client
                                     // sees the connection end too early.
                                     if (offset > 0) return false;  // drop the connection
                                     sink.write(body->data(), body->size() / 2);
                                     return true;
                                 }
                                 sink.write(body->data() + offset, length);
                                 return true;
                             });
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Both names are lowered because HTTP header names ignore case. The first match in the logged
// order wins.
std::string header_in(const Headers& headers, const std::string& name) {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) return value;
    }
    return {};
}

}  // namespace

// mutex guards the maps, the flags, the log and stopping. port is written in the constructor
// before the thread starts and not changed later, so it is read without the mutex.
struct LoopbackServer::Impl {
    // Copying a File copies pointers, not contents. That lets handle take one out of the map
    // cheaply and go on using it after the map has been swapped.
    struct File {
        std::shared_ptr<const std::string> bytes, gzip;  // gzip: made when first asked for
        std::string etag;
    };
    struct Stamp {
        std::string etag;  // of the bytes the time belongs to
        std::int64_t time = kFirstModified;
    };
    struct Log {
        int count = 0;
        std::string body;
        Headers headers;
    };

    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool stopping = false;

    // Held by shared pointer to const, so handle can read an answer without the mutex while
    // set_answer puts another in its place.
    std::map<std::string, std::shared_ptr<const HttpAnswer>> answers;
    std::map<std::string, File> files;
    std::map<std::string, Stamp> stamps;  // outlive their files
    // Kept apart from files: a fault stays through serve_folder, set_files and remove_file until
    // clear_fault, and it can be set before its file is there.
    std::map<std::string, FileFault> faults;
    // These apply to served files only; a set answer ignores them.
    bool validators = true, always_not_modified = false, gzip = false;

    int total = 0;
    Log latest;
    std::map<std::string, Log> logs;
    // Atomic because the endless provider updates it while streaming, outside the mutex.
    std::atomic<std::size_t> sent{0};

    // Under the lock.
    void put_file(std::map<std::string, File>& into, const std::string& key, std::string bytes,
                  std::shared_ptr<const std::string> gz = nullptr) {
        File file{std::make_shared<const std::string>(std::move(bytes)), std::move(gz), {}};
        file.etag = make_etag(*file.bytes);
        // A path seen for the first time starts at kFirstModified. For a known path try_emplace
        // leaves the old stamp alone, so it can be compared below.
        auto [stamp, fresh] = stamps.try_emplace(key, Stamp{file.etag});
        // Only the latest bytes are compared. Bytes A, then B, then A again give 1765000000,
        // 1765003600 and 1765007200, while putting A twice in a row leaves the time as it was.
        if (!fresh && stamp->second.etag != file.etag) {
            stamp->second.etag = file.etag;
            stamp->second.time += 3600;
        }
        // Replaces the whole entry, so a gzip form made from the old bytes goes with them.
        into[key] = std::move(file);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        std::shared_ptr<const HttpAnswer> answer;
        std::optional<File> file;
        FileFault fault;
        bool use_validators = false, not_modified_always = false, gzip_on = false, send_gzip = false;
        std::int64_t modified = 0;
        {
            // Everything the response needs is copied within this block; past its end the maps may
            // change at any moment.
            std::unique_lock<std::mutex> lock(mutex);
            // cpp-httplib leaves the query string out of req.path, so "/a?x=1" is logged and
            // looked up as "/a".
            Log& log = logs[path];
            ++log.count;
            log.body = req.body;
            log.headers.assign(req.headers.begin(), req.headers.end());
            latest = log;
            ++total;
            // Comes before the delay and the answer, so wait_for_requests can return while this
            // request is still held back. notify_all is needed because waiters may wait for
            // different paths and counts.
            cv.notify_all();

            double delay = 0;
            if (const auto a = answers.find(path); a != answers.end()) {
                answer = a->second;
                delay = answer->delay_seconds;
            } else if (const auto f = files.find(path); f != files.end()) {
                if (const auto it = faults.find(path); it != faults.end()) fault = it->second;
                use_validators = validators;
                not_modified_always = always_not_modified;
                gzip_on = gzip;
                send_gzip = gzip && accepts_gzip(req);
                // Made under the mutex and stored in the map's entry, so later requests reuse it.
                // It must come before the copy into file, or that copy would lack the gzip bytes.
                if (send_gzip && !f->second.gzip)
                    f->second.gzip = std::make_shared<const std::string>(gzip_stored(*f->second.bytes));
                file = f->second;
                // put_file stamps a path before its file is served, so this finds an entry and
                // does not create one.
                modified = stamps[path].time;
                delay = fault.delay_seconds;
            }
            // Waiting gives the mutex up, so other requests and setters go on meanwhile. Each new
            // request also notifies cv, but the predicate looks only at stopping and so the delay
            // runs on. Without it, any later request would cut the delay short.
            if (delay > 0) cv.wait_for(lock, std::chrono::duration<double>(delay), [this] { return stopping; });
        }
        if (answer) {
            send_answer(*answer, res);
        } else if (!file) {
            res.status = 404;
        } else if (req.method != "GET" && req.method != "HEAD") {
            res.status = 405;
        } else {
            // Set before the 304 decision, so a 304 carries the validators too.
            if (use_validators) {
                res.set_header("ETag", file->etag);
                res.set_header("Last-Modified", http_date(modified));
            }
            // Sent with the plain form as well, since a cache must know that the choice depended
            // on the request.
            if (gzip_on) res.set_header("Vary", "Accept-Encoding");
            // The forced 304 needs no conditional header in the request and works with validators
            // off.
            if (not_modified_always || (use_validators && not_modified(req, file->etag, modified))) {
                res.status = 304;
                return;
            }
            auto body = file->bytes;
            // Ignores Accept-Encoding and set_gzip: the broken bytes go out to a client that did
            // not ask for gzip as well.
            if (fault.bad_gzip) {
                body = std::make_shared<const std::string>(bad_gzip(*body));
                res.set_header("Content-Encoding", "gzip");
            } else if (send_gzip) {
                body = file->gzip;
                res.set_header("Content-Encoding", "gzip");
            }
            // A cut falls half-way through the encoded bytes when the body is gzip.
            send_sized(res, body, kFileType, fault.cut);
        }
    }

    static bool not_modified(const httplib::Request& req, const std::string& etag, std::int64_t modified) {
        // If-None-Match decides alone when it is there.
        if (req.has_header("If-None-Match")) return etag_listed(req.get_header_value("If-None-Match"), etag);
        // A missing header reads as "", which does not parse, so a request without either
        // condition gets the full file.
        const auto since = parse_http_date(req.get_header_value("If-Modified-Since"));
        // Equal times count as not modified, because a client sends back the very Last-Modified it
        // was given.
        return since && *since >= modified;
    }

    // The order of the cases ranks the options: endless wins over the gzip flags and cut, and
    // bad_gzip wins over gzip.
    void send_answer(const HttpAnswer& a, httplib::Response& res) {
        res.status = a.status;
        std::string type = a.content_type;
        // Turns "application/json; charset=utf-8" into "application/json", a type cpp-httplib
        // compresses by itself. A type without parameters stays whole, as find then returns npos.
        if (a.server_compresses) type = trim(type.substr(0, type.find(';')));
        if (a.endless) {
            stream(res, *a.endless, type);
            return;
        }
        if (a.bad_gzip || a.gzip) {
            res.set_header("Content-Encoding", "gzip");
            send_sized(res, std::make_shared<const std::string>(a.bad_gzip ? bad_gzip(a.body) : gzip_stored(a.body)),
                       type, a.cut);
        } else if (a.cut) {
            send_sized(res, std::make_shared<const std::string>(a.body), type, true);
        } else {
            res.set_content(a.body, type);
        }
    }

    void stream(httplib::Response& res, EndlessBody e, const std::string& type) {
        // An empty repeat would never fill a chunk, and the loop below would not end.
        if (e.repeat.empty()) e.repeat = " ";
        sent = 0;
        // Chunked, so no length is announced and the client cannot tell in advance how much will
        // come.
        res.set_chunked_content_provider(type, [this, e = std::move(e)](std::size_t, httplib::DataSink& sink) {
            // sent is still 0 only for the first chunk, which is how head goes out once.
            std::string chunk = sent == 0 ? e.head : std::string();
            while (chunk.size() < 64 * 1024) chunk += e.repeat;
            // Checked before sending, so head and repeats stay below cap. With no head, a repeat
            // of 1000 bytes and a cap of 200000, chunks are 66000 bytes: three go out (198000),
            // and the fourth would pass the cap, so end is sent in its place. end is not added to
            // sent.
            if (sent + chunk.size() >= e.cap) {
                sink.write(e.end.data(), e.end.size());
                sink.done();
                return true;
            }
            // A failed write means the client has gone; returning false ends the stream, and the
            // chunk is not counted.
            if (!sink.write(chunk.data(), chunk.size())) return false;
            sent += chunk.size();
            return true;
        });
    }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {
    // Holds this, which stays valid because the class cannot be copied and the destructor joins
    // the thread.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    // cpp-httplib sends HEAD requests to the Get handlers too. The pattern matches any path,
    // leaving 404 and 405 to handle.
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Delete(".*", handler);
    // Binding here rather than on the thread makes the port known at once and lets a failure throw
    // while there is no thread to join.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    // The wait after this line lets the constructor return only once the server runs, so neither a
    // first request nor the destructor's stop() can come too early.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Delayed handlers are woken first because join waits for the server's workers; otherwise it would
// last as long as the longest delay still running.
LoopbackServer::~LoopbackServer() {
    {
        // Setting stopping under the mutex keeps a handler from missing the wake-up between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

int LoopbackServer::port() const { return impl_->port; }
std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string LoopbackServer::url(const std::string& path) const { return base_url() + key_of(path); }

void LoopbackServer::set_answer(const std::string& path, HttpAnswer answer) {
    auto shared = std::make_shared<const HttpAnswer>(std::move(answer));
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answers[key_of(path)] = std::move(shared);
}

// The path falls back to its file, if one is served there, else to 404.
void LoopbackServer::clear_answer(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answers.erase(key_of(path));
}

namespace {

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // For an empty file this inserts nothing and sets out's fail bit, but str() still gives the
    // right result, "".
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// The disk is read before the mutex is taken, so requests are answered meanwhile, and a read that
// throws leaves the served files as they were.
void LoopbackServer::serve_folder(const fs::path& dir) {
    std::map<std::string, std::pair<std::string, std::shared_ptr<const std::string>>> read;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& p = entry.path();
        // "a.json.gz" is skipped only when "a.json" is there as well; alone, it is served as a
        // file under its own name.
        if (p.extension() == ".gz" && fs::is_regular_file(fs::path(p).replace_extension())) continue;
        auto& slot = read["/" + p.lexically_relative(dir).generic_string()];
        slot.first = read_bytes(p);
        // += extends the file name, where /= would add a path component.
        const fs::path gz = fs::path(p) += ".gz";
        if (fs::is_regular_file(gz)) slot.second = std::make_shared<const std::string>(read_bytes(gz));
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Built aside and swapped in whole, so a request sees the old set or the new one, not a mix.
    // Paths no longer in the folder vanish, but their stamps stay.
    std::map<std::string, Impl::File> files;
    for (auto& [key, bytes] : read) impl_->put_file(files, key, std::move(bytes.first), std::move(bytes.second));
    impl_->files = std::move(files);
}

void LoopbackServer::set_files(const std::map<std::string, std::string>& files) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::map<std::string, Impl::File> served;
    for (const auto& [path, bytes] : files) impl_->put_file(served, key_of(path), bytes);
    impl_->files = std::move(served);
}

void LoopbackServer::set_file(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->put_file(impl_->files, key_of(path), std::move(bytes));
}

// The stamp is kept: the same bytes put back later have their old time, other bytes one an hour
// later.
void LoopbackServer::remove_file(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->files.erase(key_of(path));
}

void LoopbackServer::set_last_modified(const std::string& path, std::int64_t unix_seconds) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const std::string key = key_of(path);
    auto& stamp = impl_->stamps[key];
    // The time set here is the base for later steps: with 1000 set on a served file, its next new
    // bytes get 4600.
    stamp.time = unix_seconds;
    if (const auto f = impl_->files.find(key); f != impl_->files.end()) stamp.etag = f->second.etag;
}

std::string LoopbackServer::etag(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto f = impl_->files.find(key_of(path));
    return f == impl_->files.end() ? std::string() : f->second.etag;
}

std::string LoopbackServer::last_modified(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const std::string key = key_of(path);
    // The file is looked for first because a stamp can outlast it. With a file there, at() finds
    // the stamp put_file made.
    if (!impl_->files.count(key)) return {};
    return http_date(impl_->stamps.at(key).time);
}

void LoopbackServer::set_validators(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->validators = on;
}

void LoopbackServer::set_always_not_modified(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->always_not_modified = on;
}

void LoopbackServer::set_gzip(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->gzip = on;
}

void LoopbackServer::set_fault(const std::string& path, FileFault fault) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces the path's earlier fault as a whole; the two are not merged.
    impl_->faults[key_of(path)] = fault;
}

void LoopbackServer::clear_fault(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.erase(key_of(path));
}

int LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Requests that ended in 404 or 405 count too, as logging comes before the lookup.
    return impl_->total;
}

int LoopbackServer::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto log = impl_->logs.find(key_of(path));
    return log == impl_->logs.end() ? 0 : log->second.count;
}

// Counts from the server's start, not from this call, and returns at once when n is already
// reached. To wait for one more request, read requests() first and pass that plus one.
bool LoopbackServer::wait_for_requests(int n, double seconds) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return impl_->total >= n; });
}

// A path with no request yet has no log entry, so the predicate checks for that before reading the
// count.
bool LoopbackServer::wait_for_requests(const std::string& path, int n, double seconds) const {
    const std::string key = key_of(path);
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        const auto log = impl_->logs.find(key);
        return log != impl_->logs.end() && log->second.count >= n;
    });
}

std::string LoopbackServer::last_body() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->latest.body;
}

std::string LoopbackServer::last_body(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto log = impl_->logs.find(key_of(path));
    return log == impl_->logs.end() ? std::string() : log->second.body;
}

std::string LoopbackServer::last_header(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return header_in(impl_->latest.headers, name);
}

std::string LoopbackServer::last_header(const std::string& path, const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto log = impl_->logs.find(key_of(path));
    return log == impl_->logs.end() ? std::string() : header_in(log->second.headers, name);
}

std::size_t LoopbackServer::bytes_sent() const { return impl_->sent.load(); }

// Writes a 10-byte header, blocks of 5 bytes plus data, then 8 bytes of checksum and length. 70000
// bytes become blocks of 65535 and 4465, in all 10 + 2 * 5 + 70000 + 8 = 70028 bytes.
std::string gzip_stored(const std::string& data) {
    auto crc32 = [](const std::string& s) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char c : s) {
            crc ^= c;
            // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
            // polynomial is mixed in without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto put32 = [](std::string& out, std::uint32_t v) {
        // Low byte first, as gzip wants it: 0x01020304 goes out as 04 03 02 01.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    // The length is given because the literal holds NUL bytes, at which the string would otherwise
    // end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t pos = 0;
    // Runs once even for empty data: the stream needs a final block, here one of length 0.
    do {
        // 65535 is the most a stored block's 16-bit length can hold.
        const std::size_t n = std::min<std::size_t>(65535, data.size() - pos);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        // The length is followed by its complement, which inflaters check: n = 5 is written 05 00
        // FA FF.
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(data, pos, n);
        pos += n;
    } while (pos < data.size());
    put32(out, crc32(data));
    // gzip keeps the length modulo 2^32, which the cast gives.
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

namespace {

// The order is fixed by the lookups in http_date: weekday's c_encoding() counts from Sunday as 0,
// and months are read at their number minus 1.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string http_date(std::int64_t unix_seconds) {
    using namespace std::chrono;
    const sys_seconds t{seconds{unix_seconds}};
    // floor rounds down before 1970 too, which keeps the time of day from going negative: -1 gives
    // Wed, 31 Dec 1969 23:59:59 GMT.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{t - day};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[weekday{day}.c_encoding()],
                  static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                  static_cast<int>(ymd.year()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

std::optional<std::int64_t> parse_http_date(const std::string& text) {
    using namespace std::chrono;
    // Room for the three characters %3s may store and the NUL.
    char day_name[4] = {}, month_name[4] = {}, zone[4] = {};
    int d = 0, y = 0, hh = 0, mm = 0, ss = 0;
    // The older form "Sunday, 06-Nov-94 ..." stops after "Sun", where a comma is expected, and so
    // gives none.
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", day_name, &d, month_name, &y, &hh, &mm, &ss, zone) !=
        8)
        return std::nullopt;
    // Second 60 is let through for leap seconds; the sum below makes 08:49:60 the same as
    // 08:50:00.
    if (std::string(zone) != "GMT" || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60) return std::nullopt;
    const auto month_at = std::find_if(std::begin(kMonths), std::end(kMonths),
                                       [&](const char* m) { return std::string(m) == month_name; });
    if (month_at == std::end(kMonths)) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(month_at - std::begin(kMonths) + 1)},
                             day{static_cast<unsigned>(d)}};
    // Turns down days the month does not have, such as 30 Feb.
    if (!ymd.ok()) return std::nullopt;
    // "Sun, 06 Nov 1994 08:49:37 GMT" gives 784111777.
    return (sys_days{ymd} + hours{hh} + minutes{mm} + seconds{ss}).time_since_epoch().count();
}
