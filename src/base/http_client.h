#pragma once
// Small HTTP client over libcurl for the price API and the version file.
// Every failure (network, time-out, HTTP error status, oversized body) is
// thrown as HttpError with a message fit for the console.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace http {

struct HttpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Request {
    std::string url;
    std::string method = "GET";  // "GET" or "POST"
    std::string body;  // POST only
    std::vector<std::string> headers;  // "Name: value"
    double timeout_seconds = 60.0;  // bounds the whole exchange
    std::size_t max_body_bytes = 0;  // 0: no limit; larger bodies fail
    bool accept_compressed = false;  // ask for gzip/deflate and decode
};

// Returns the body of a 2xx answer. Redirects are not followed.
std::string fetch(const Request& request);

}  // namespace http
