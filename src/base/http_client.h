#pragma once
// Small HTTP client over libcurl for the price sources and the version file.
// Every failure (network, time-out, HTTP error status, oversized body) is
// thrown as HttpError with a message fit for the console.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace http {

struct HttpError : std::runtime_error {
    explicit HttpError(const std::string& message, long http_status = 0)
        : std::runtime_error(message), status(http_status) {}
    long status;  // the server's error status; 0 when it gave none
};

struct Request {
    std::string url;
    std::string method = "GET";  // "GET" or "POST"
    std::string body;  // POST only
    std::vector<std::string> headers;  // "Name: value"
    double timeout_seconds = 60.0;  // bounds the whole exchange; 0: no bound
    // Fails a transfer slower than low_speed_bytes a second for this long
    // (connecting included); 0: no such rule.
    double low_speed_seconds = 0;
    std::size_t low_speed_bytes = 1024;
    // Called as the body arrives, on the calling thread: the bytes so far
    // and in all (0 while unknown), as they travel (compressed or not).
    std::function<void(std::size_t received, std::size_t total)> progress;
    std::size_t max_body_bytes = 0;  // 0: no limit; larger bodies fail
    bool accept_compressed = false;  // ask for every encoding curl decodes (gzip, and br where built in)
    // Validators of the copy we hold: sent as If-None-Match and
    // If-Modified-Since, and a 304 answer is then no failure.
    std::string if_none_match;
    std::string if_modified_since;
};

struct Response {
    long status = 0;  // 2xx, or 304 for a conditional request
    std::string body;
    std::string etag;  // as the server sent them; empty when absent
    std::string last_modified;
    bool not_modified() const { return status == 304; }
};

// The answer to a request: a 2xx, or a 304 when the request was conditional.
// Redirects are not followed.
Response get(const Request& request);

// The body of a 2xx answer.
std::string fetch(const Request& request);

// "Brimlook/{VERSION}", sent with every request.
const std::string& user_agent();

}  // namespace http
