/*
 * Runs an HTTP server on a thread of its own that answers a POST to /graphql with the answer set
 * last, and keeps the newest request's body and headers for the test to look at. Test and handler
 * threads share this state under one mutex; a condition variable announces new requests and cuts
 * delays short at shutdown. A request copies the answer on arrival, so a test sets it before the
 * client calls.
 */
#pragma once
// A price API on 127.0.0.1 for the price store tests: a real cpp-httplib
// server whose answer each test sets.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

struct ApiAnswer {
    int status = 200;
    std::string body;
    bool gzip = false;  // Content-Encoding: gzip, made here
    bool server_compresses = false;  // let cpp-httplib pick (brotli for curl)
    double delay_seconds = 0;  // before answering
    bool cut = false;  // close the connection half-way through the body
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// gzip member made of stored deflate blocks: a valid compressed encoding that
// needs no zlib here.
inline std::string gzip_stored(const std::string& data) {
    // CRC-32 bit by bit: 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so
    // the polynomial is mixed in without a branch.
    auto crc32 = [](const std::string& s) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char c : s) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // Low byte first, the order gzip's trailer uses: 0x01020304 goes out as 04 03 02 01.
    auto put32 = [](std::string& out, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t pos = 0;
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The
    // test comes last so that empty data still gets its one final block.
    do {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - pos);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        // The length's complement must follow the length; a decoder rejects the block if the two
        // disagree.
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(data, pos, n);
        pos += n;
    } while (pos < data.size());
    put32(out, crc32(data));
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

class ApiServer {
public:
    ApiServer() {
        server_.Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ApiServer() {
        {
            // Setting the flag under the mutex keeps a handler from missing the wake-up between
            // its check and its wait. Delayed handlers must end first, or the join would last as
            // long as their delay.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/graphql"; }
    void set_answer(ApiAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    int requests() const { return requests_.load(); }
    std::string last_body() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_body_;
    }
    std::string last_header(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = last_headers_.find(name);
        return it == last_headers_.end() ? std::string() : it->second;
    }
    // Waits until at least n requests have arrived; false on time-out.
    bool wait_for_requests(int n, double seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_ >= n; });
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        ApiAnswer answer;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Body and headers are stored before the count rises, so a test back from
            // wait_for_requests finds this request's data.
            last_body_ = req.body;
            last_headers_ = req.headers;
            answer = answer_;
            ++requests_;
            cv_.notify_all();
            if (answer.delay_seconds > 0) {
                // The wait releases the mutex, so tests can read the request or set the next
                // answer during the delay. Notifications for other requests don't end it; only
                // stopping_ does.
                cv_.wait_for(lock, std::chrono::duration<double>(answer.delay_seconds), [this] { return stopping_; });
            }
        }
        res.status = answer.status;
        std::string body = answer.gzip ? gzip_stored(answer.body) : answer.body;
        if (answer.gzip) res.set_header("Content-Encoding", "gzip");
        // cpp-httplib compresses plain "application/json" on its own.
        const char* type = answer.server_compresses ? "application/json" : "application/json; charset=utf-8";
        if (answer.cut) {
            // The provider runs after this handler has returned, so it shares ownership of the
            // body.
            auto shared = std::make_shared<std::string>(std::move(body));
            // The full size is announced but only half is sent: of 100 bytes the client gets 50,
            // then the second call, at offset 50, fails.
            res.set_content_provider(shared->size(), type,
                                     [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // drop the connection
                                         sink.write(shared->data(), shared->size() / 2);
                                         return true;
                                     });
        } else {
            res.set_content(body, type);
        }
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    ApiAnswer answer_;
    std::atomic<int> requests_{0};
    std::string last_body_;
    httplib::Headers last_headers_;
};
