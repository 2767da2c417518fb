/*
 * Performs one blocking HTTP exchange per call through a fresh libcurl handle. get() turns the
 * Request into curl options, and curl then calls back into write_cb, header_cb and progress_cb
 * while curl_easy_perform runs, filling two sinks on get()'s stack. Afterwards get() checks for an
 * oversized body, then a transfer error, then the HTTP status, and throws HttpError at the first
 * that applies. What remains is moved into the Response; fetch() is the same without validators.
 */
#include "base/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

#include "base/config.h"
#include "platform/platform.h"

namespace http {
namespace {

void global_init_once() {
    static std::once_flag once;
    // get() may first be called on several threads at once; call_once lets one initialise curl
    // while the others wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // A limit of 0 means none. The body may reach the limit exactly: with a limit of 10 and 8
    // bytes held, 2 more pass and 3 fail. The check comes before the append, so the body never
    // grows past the limit.
    if (sink->limit && sink->body.size() + n > sink->limit) {
        sink->overflow = true;
        return 0;  // makes curl abort the transfer
    }
    sink->body.append(data, n);
    return n;
}

// Keeps the validators of the final answer; earlier header blocks (a 100
// Continue) are dropped as a new status line begins.
struct HeaderSink {
    std::string etag;
    std::string last_modified;
};

// Header lines reach header_cb with their line ending, and usually a space after the colon; both
// go here.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Matches a header name in any case, provided name itself is given in lower case. The size check
// comes first so that reading the colon's position stays inside the line.
bool name_is(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    return true;
}

std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        *sink = HeaderSink{};
    } else if (name_is(line, "etag")) {
        // 5 is the length of "etag:", as 14 below is that of "last-modified:".
        sink->etag = std::string(trim(line.substr(5)));
    } else if (name_is(line, "last-modified")) {
        sink->last_modified = std::string(trim(line.substr(14)));
    }
    // Any other count would make curl fail the transfer, so ignored headers are reported as
    // consumed too.
    return n;
}

// Installed only when request.progress is set, so the call below has a target. Returning 0 lets
// the transfer go on; another value would normally abort it.
int progress_cb(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto* request = static_cast<const Request*>(user);
    request->progress(static_cast<std::size_t>(now > 0 ? now : 0), static_cast<std::size_t>(total > 0 ? total : 0));
    return 0;
}

// Read once: the store does not change while the program runs.
const std::string& root_certificates() {
    static const std::string roots = platform::system_root_certificates();
    return roots;
}

}  // namespace

const std::string& user_agent() {
    static const std::string agent = "Brimlook/" + std::string(config::VERSION);
    return agent;
}

Response get(const Request& request) {
    global_init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw HttpError("could not create an HTTP session");
    CURL* h = curl.get();

    Sink sink;
    sink.limit = request.max_body_bytes;
    HeaderSink received;
    curl_slist* header_list = nullptr;
    // curl_slist_append copies the string, so the temporaries built below may go at once.
    for (const auto& header : request.headers) header_list = curl_slist_append(header_list, header.c_str());
    const bool conditional = !request.if_none_match.empty() || !request.if_modified_since.empty();
    if (!request.if_none_match.empty())
        header_list = curl_slist_append(header_list, ("If-None-Match: " + request.if_none_match).c_str());
    if (!request.if_modified_since.empty())
        header_list = curl_slist_append(header_list, ("If-Modified-Since: " + request.if_modified_since).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list, curl_slist_free_all);

    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for time-outs, which do not mix with threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // Curl takes whole milliseconds: 0.5 seconds becomes 500, and 0 leaves the exchange unbounded.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_seconds * 1000.0));
    if (request.low_speed_seconds > 0) {
        // At least 1, because a fraction such as 0.4 would be cut to 0, which switches curl's rule
        // off.
        const long seconds = std::max(1L, static_cast<long>(request.low_speed_seconds));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
    }
    if (request.progress) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress_cb);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Curl keeps the pointer instead of a copy; the string behind it is static and outlives the
    // handle. With no certificates from the platform, curl's own default stands.
    curl_blob roots{const_cast<char*>(root_certificates().data()), root_certificates().size(), CURL_BLOB_NOCOPY};
    if (roots.len) {
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
        // As browsers do: a revoked certificate fails, one whose revocation
        // list cannot be reached does not.
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_cb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent().c_str());
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (request.accept_compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // Curl does not copy the body either: it reads request.body during the transfer. The
        // explicit size lets the body hold zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode rc = curl_easy_perform(h);
    // Must come before the rc check: write_cb's refusal also makes curl return an error, whose
    // general message would hide the real cause.
    if (sink.overflow) {
        throw HttpError("answer larger than " + std::to_string(request.max_body_bytes) + " bytes");
    }
    if (rc != CURLE_OK) {
        // The buffer holds curl's detailed message when there is one; otherwise the general text
        // for the code is used.
        throw HttpError(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A 304 counts as success only if a validator was sent. Unasked, it is thrown like any other
    // status outside 200 to 299, redirects included.
    const bool not_modified = status == 304 && conditional;
    if (!not_modified && (status < 200 || status >= 300)) {
        throw HttpError(std::to_string(status) + " error status for url: " + request.url, status);
    }
    Response r;
    r.status = status;
    if (!not_modified) r.body = std::move(sink.body);
    r.etag = std::move(received.etag);
    r.last_modified = std::move(received.last_modified);
    return r;
}

std::string fetch(const Request& request) {
    // Without validators a 304 becomes an error, so the caller cannot mistake its empty body for
    // the content.
    Request plain = request;
    plain.if_none_match.clear();
    plain.if_modified_since.clear();
    return get(plain).body;
}

}  // namespace http
