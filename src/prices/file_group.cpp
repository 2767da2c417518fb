/*
 * Fetches a list of files over HTTP in one round or two. The constructor prepares one request per
 * file, start() launches them as futures, and finish() gathers the answers and, if they are mixed,
 * repeats the unchanged files without their conditions. The vectors run in parallel, index i
 * meaning the same file in each, though pending_ is empty until start(). The context is held by
 * reference and must outlive the group.
 */
#include "prices/file_group.h"

#include <exception>

FileGroup::FileGroup(const std::string& base_url, std::vector<std::string> files, const FetchContext& context,
                     const SourceValidators* validators)
    : context_(context),
      files_(std::move(files)),
      requests_(files_.size()),
      answers_(files_.size()),
      optional_(files_.size(), false),
      errors_(files_.size()),
      statuses_(files_.size(), 0) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        http::Request& r = requests_[i];
        r.url = base_url + "/" + files_[i];
        // A slow link still gets its megabytes; a dead one fails in half a minute.
        r.timeout_seconds = 0;
        r.low_speed_seconds = context.low_speed_seconds;
        r.accept_compressed = true;
        // The slash counts: "regular/items" gets the items limit, "regular/items_en" the price
        // limit.
        r.max_body_bytes = files_[i].ends_with("/items") ? kMaxItemsFileBytes : kMaxPriceFileBytes;
        if (!validators) continue;
        const auto v = validators->files.find(r.url);
        if (v == validators->files.end()) continue;
        r.if_none_match = v->second.etag;
        r.if_modified_since = v->second.last_modified;
    }
}

// Call it before start(): a launched download reads its request from another thread.
void FileGroup::report_progress(std::size_t i) { requests_[i].progress = context_.progress; }

bool FileGroup::all_unchanged() const {
    for (std::size_t i = 0; i < answers_.size(); ++i)
        if (!answers_[i].not_modified() && !failed(i)) return false;
    return true;
}

void FileGroup::start() { start(std::vector<bool>(files_.size(), true)); }

void FileGroup::start(const std::vector<bool>& wanted) {
    pending_.clear();
    pending_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!wanted[i]) continue;
        // A file asked "changed since?" is mostly a short "no": a thread of
        // its own would cost more than the answer. Whole files come at once.
        const bool conditional = !requests_[i].if_none_match.empty() || !requests_[i].if_modified_since.empty();
        // The task holds a reference to the request, so requests_ must stay unaltered until
        // collect() has taken the answer. A deferred task runs inside that get(), on the caller's
        // thread.
        pending_[i] = std::async(conditional ? std::launch::deferred : std::launch::async, context_.get,
                                 std::cref(requests_[i]));
    }
}

bool FileGroup::collect() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!pending_[i].valid()) continue;
        try {
            answers_[i] = pending_[i].get();
            errors_[i].clear();
        } catch (const http::HttpError& e) {
            errors_[i] = files_[i] + ": " + e.what();
            statuses_[i] = e.status;
        } catch (const std::exception& e) {
            errors_[i] = files_[i] + ": " + e.what();
        }
        // The loop goes on after a failure, so each pending file is still waited for; error_ keeps
        // the failure with the lowest index, not the earliest in time.
        if (!errors_[i].empty() && !optional_[i] && error_.empty()) error_ = errors_[i];
    }
    return error_.empty();
}

bool FileGroup::finish() {
    if (!collect()) return false;
    if (all_unchanged()) return true;
    std::vector<bool> again(files_.size());
    bool any = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // With answers 200, 304, 304 the second and third files are asked again; their validators
        // cleared, they now download at once, in parallel.
        again[i] = answers_[i].not_modified();
        if (again[i]) {
            requests_[i].if_none_match.clear();
            requests_[i].if_modified_since.clear();
            any = true;
        }
    }
    if (!any) return true;
    start(again);
    return collect();
}

void FileGroup::keep_validators(SourceValidators& out, const SourceValidators* old) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (failed(i)) continue;
        FileValidators& v = out.files[requests_[i].url];
        v.etag = answers_[i].etag;
        v.last_modified = answers_[i].last_modified;
        if (!answers_[i].not_modified() || !old) continue;
        const auto before = old->files.find(requests_[i].url);
        if (before == old->files.end()) continue;
        // Only blanks are filled, so a new etag sent with a 304 wins over the old one.
        if (v.etag.empty()) v.etag = before->second.etag;
        if (v.last_modified.empty()) v.last_modified = before->second.last_modified;
    }
}
