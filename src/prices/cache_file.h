#pragma once
// The cache file that carries a list across runs: {"items_by_name": {...},
// "items_by_id": {...}, "last_update": seconds}, each item written under
// each of its keys.

#include <memory>
#include <string>

#include "prices/item_index.h"

// Reads and indexes a cache file. Throws std::runtime_error with a one-line
// message when it is unreadable or damaged. Each item holds its id and names
// at once and the rest when it is first needed (PriceSnapshot::read_later);
// the derived keys are made on first use.
std::shared_ptr<PriceSnapshot> read_cache(const std::string& path);

// Writes the whole file beside the old one and moves it over it only when
// complete and flushed, so a crash leaves the old or the new file, never half.
void write_cache(const std::string& path, const PriceSnapshot& snap, double last_update);

// Changes only the file's last_update, in place, when the file ends as
// write_cache ends it; false when it does not (it must then be written
// whole). A list that did not change then costs no rewrite of megabytes.
bool update_cache_time(const std::string& path, double last_update);
