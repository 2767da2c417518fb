#pragma once
// A set of the provider's files that is only of use whole: asked for at
// once, each "changed since?" where the validators of the copy held allow,
// and, when some come back new and some unchanged, the unchanged ones asked
// for again whole. A file marked optional may fail without spoiling the
// rest (a translation the set does without).

#include <cstddef>
#include <future>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "prices/price_sources.h"
#include "prices/side_files.h"

class FileGroup {
public:
    // files: paths under base_url ("regular/items", ...); validators: of the
    // copies held, or null to ask for every file whole.
    FileGroup(const std::string& base_url, std::vector<std::string> files, const FetchContext& context,
              const SourceValidators* validators);

    void set_optional(std::size_t i) { optional_[i] = true; }
    // The progress of file i goes to the context's progress.
    void report_progress(std::size_t i);

    void start();
    // Waits for what start() asked for, then asks again whole for the
    // unchanged files when some others changed; false after a failure of a
    // file that is not optional.
    bool finish();

    std::size_t size() const { return files_.size(); }
    const std::string& file(std::size_t i) const { return files_[i]; }
    http::Response& answer(std::size_t i) { return answers_[i]; }
    // An optional file that failed: its body is empty, its error kept.
    bool failed(std::size_t i) const { return !errors_[i].empty(); }
    const std::string& error_of(std::size_t i) const { return errors_[i]; }
    long status_of(std::size_t i) const { return statuses_[i]; }
    // The first failure of a file that is not optional, named by its file.
    const std::string& error() const { return error_; }
    bool all_unchanged() const;
    // What the server said of each file; a 304 may leave out what it did
    // not change.
    void keep_validators(SourceValidators& out, const SourceValidators* old) const;

private:
    void start(const std::vector<bool>& wanted);
    bool collect();

    const FetchContext& context_;
    std::vector<std::string> files_;
    std::vector<http::Request> requests_;
    std::vector<http::Response> answers_;
    std::vector<std::future<http::Response>> pending_;
    std::vector<bool> optional_;
    std::vector<std::string> errors_;
    std::vector<long> statuses_;
    std::string error_;
};
