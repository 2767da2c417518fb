#pragma once
// Subcommands of brimlook-scan. Each returns the process exit status and
// throws UsageError for bad usage or an unreadable or damaged file (exit 2).

#include <stdexcept>
#include <string>
#include <vector>

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;  // the words after the subcommand

int scan_lookup(const Args& args);
int scan_fetch(const Args& args);
int scan_read(const Args& args);
